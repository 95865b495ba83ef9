// The relay's answer as the link reads it off a real loopback connection, through the
// platform's TCP client: a relay made here (a thread of this process) accepts the link,
// reads its request message and sends the input's bytes after byte 1 back, then closes its
// side, so that no wait runs into its time-out. Byte 0 picks the command (fuzz_commands.h),
// byte 1 how many bytes go first, before a pause that lets them arrive on their own. Each
// input has a connection of its own: nothing it leaves unread reaches the next one.
#include "fuzz/fuzz_commands.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class LoopbackRelay {
  public:
    LoopbackRelay() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int port() const { return port_; }

    // The answer of the next connection; Done() waits until the relay is through with it.
    void Expect(std::string answer, size_t first) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
        first_ = first;
        busy_ = true;
    }
    // A relay still busy after 10 s means the link never let go of the connection.
    void Done() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!idle_.wait_for(lock, std::chrono::seconds(10), [this] { return !busy_; }))
            std::abort();
    }

  private:
    // Reads n bytes within 2 s; false when they do not come.
    static bool ReadAll(int fd, char* buffer, size_t n) {
        size_t got = 0;
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return false;
            ssize_t r = read(fd, buffer + got, n - got);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    // The request: 'b', its length as 4 hex digits, then that many bytes.
    static bool ReadRequest(int fd) {
        char header[6] = {};
        if (!ReadAll(fd, header, 5)) return false;
        const long n = std::strtol(header + 1, nullptr, 16);
        std::string payload(static_cast<size_t>(n > 0 ? n : 0), '\0');
        return n <= 0 || ReadAll(fd, payload.data(), payload.size());
    }
    static void Send(int fd, const char* data, size_t n) {
        while (n > 0) {
            ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0) return;
            data += w;
            n -= static_cast<size_t>(w);
        }
    }
    void Answer(int fd) {
        std::string answer;
        size_t first = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            answer = answer_;
            first = first_ < answer.size() ? first_ : answer.size();
        }
        if (ReadRequest(fd)) {
            Send(fd, answer.data(), first);
            if (first < answer.size()) {
                usleep(1000);
                Send(fd, answer.data() + first, answer.size() - first);
            }
        }
        shutdown(fd, SHUT_WR);
        char drain[256]; // until the link closes its side
        while (ReadAll(fd, drain, 1)) {
        }
    }
    void Serve() {
        for (;;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            Answer(fd);
            close(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            idle_.notify_all();
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::string answer_;
    size_t first_ = 0;
    bool busy_ = false;
};

LoopbackRelay& Relay() {
    static LoopbackRelay* relay = new LoopbackRelay;
    return *relay;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    LoopbackRelay& relay = Relay();
    relay.Expect(std::string(reinterpret_cast<const char*>(data + 2), size - 2), data[1]);
    TypLacza = ORLIX_LINK_TCP;
    TCPIP_TimeOut = 50;
    NrPortuTCP = relay.port();
    std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "127.0.0.1");
    if (Orlix_IniZlacze(0) == 0) FuzzRunCommand(data[0]);
    Orlix_ZamZlacze();
    relay.Done();
    return 0;
}
