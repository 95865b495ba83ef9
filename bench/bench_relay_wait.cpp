// Processor time spent by a relay exchange that waits its full 2 s for an answer that
// never comes. The wait sleeps on the socket, so this should be far below 0.1 s.
//
//   bench_relay_wait [exchanges]      (default 3)
//   bench_relay_wait --quick          one exchange: checks that it still runs
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "support/cpu_time.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A relay that accepts connections (the kernel does it for the backlog) and never answers.
int SilentListener(unsigned* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
        return -1;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

int PrintPopup(const PopupRequest& r, char*, int) {
    std::fprintf(stderr, "popup: %s: %s\n", r.title, r.text);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    int exchanges = quick ? 1 : argc > 1 ? std::atoi(argv[1]) : 3;
    if (exchanges < 1) exchanges = 1;
    SetPopupHandler(PrintPopup);
    unsigned port = 0;
    int listener = SilentListener(&port);
    if (listener < 0) return 1;
    TypLacza = ORLIX_LINK_TCP;
    std::strcpy(NazwaServeraOrlixTCP, "127.0.0.1");
    NrPortuTCP = static_cast<int>(port);
    TCPIP_TimeOut = 500;
    if (Orlix_IniZlacze(0) != 0) return 1;

    double cpu0 = ProcessCpuSeconds(), wall0 = Timer();
    for (int i = 0; i < exchanges; ++i) {
        Orlix_FlushOutQ();
        Orlix_ComWrt("0571140305", 10);
        Orlix_ComWrtByte(0x01);
        if (Orlix_BladLacza != -99)
            std::fprintf(stderr, "unexpected link state %d\n", Orlix_BladLacza);
    }
    double cpu = (ProcessCpuSeconds() - cpu0) / exchanges, wall = (Timer() - wall0) / exchanges;
    std::printf("relay exchange without answer: wall %.3f s, cpu %.6f s per exchange (%d runs)\n",
                wall, cpu, exchanges);
    Orlix_ZamZlacze();
    close(listener);
    return cpu < 0.1 ? 0 : 2;
}
