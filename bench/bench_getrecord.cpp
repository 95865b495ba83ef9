// KTR218_GetRecord exchanges per second against orlix-sim, over a pseudo-terminal and over
// the TCP relay on loopback, next to a raw ping-pong of the same byte counts over the same
// kind of channel; and the heap allocations the link and frame code make per exchange
// (every operator new and malloc in the process is counted; the answer must be 0).
//
//   bench_getrecord [exchanges]        default 2000 per channel

#include "coordinator/ktr218.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// ---- allocation counting -------------------------------------------------------------------

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void Count() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// C allocations too (Qt's containers allocate with malloc): glibc's own entry points do the
// work, the executable's definitions take precedence over libc's.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
    Count();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    Count();
    return __libc_realloc(p, n);
}
}
#define ORLIX_COUNTS_MALLOC 1
static void* Allocate(std::size_t n) {
    return __libc_malloc(n);
}
#else
#define ORLIX_COUNTS_MALLOC 0
static void* Allocate(std::size_t n) {
    return std::malloc(n);
}
#endif

void* operator new(std::size_t n) {
    Count();
    if (void* p = Allocate(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    Count();
    return Allocate(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- orlix-sim -----------------------------------------------------------------------------

struct Sim {
    pid_t pid = -1;
    std::string pty;
    int port = 0;
};

// Starts orlix-sim and reads its ready line: "orlix-sim ready pty=<PATH> tcp=<PORT>".
bool StartSim(const std::string& ptyLink, Sim* sim) {
    std::string binary = std::string(ORLIX_BIN_DIR) + "/orlix-sim";
    const char* argv[] = {binary.c_str(), "--pty", ptyLink.c_str(),     "--tcp", "0",
                          "--fifo",       "65535", "--report-interval", "0",     nullptr};
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int spawned =
        posix_spawn(&sim->pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    double deadline = Now() + 10;
    while (spawned == 0 && line.find('\n') == std::string::npos && Now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1) break;
        line += c;
    }
    close(out[0]);
    auto pty = line.find("pty="), tcp = line.find(" tcp=");
    if (pty == std::string::npos || tcp == std::string::npos) return false;
    sim->pty = line.substr(pty + 4, tcp - pty - 4);
    sim->port = std::atoi(line.c_str() + tcp + 5);
    return true;
}

void StopSim(const Sim& sim) {
    if (sim.pid <= 0) return;
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
}

// ---- byte helpers --------------------------------------------------------------------------

bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, char* data, std::size_t n) {
    while (n > 0) {
        ssize_t r = read(fd, data, n);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads up to and including the byte `last` (2 s at most); returns the count, 0 on failure.
std::size_t ReadThrough(int fd, char last, std::string* out) {
    double deadline = Now() + 2;
    while (Now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        out->append(buf, static_cast<std::size_t>(n));
        if (out->back() == last) return out->size();
    }
    return 0;
}

void MakeRaw(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// The 0x82 command text to the coordinator, checksum included: 28 71 00 82 xx.
std::string GetRecordText() {
    std::string text = "28710082";
    int x = 0;
    for (char c : text)
        x ^= static_cast<unsigned char>(c);
    char sum[3];
    std::snprintf(sum, sizeof sum, "%02X", x);
    return text + sum;
}

// ---- one raw exchange against the simulator gives the byte counts --------------------------

struct Counts {
    std::size_t out = 0, back = 0;
};

bool ProbePty(const std::string& path, Counts* c) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    MakeRaw(fd);
    std::string request = std::string("\xFF\xFF\x00", 3) + GetRecordText() + "\x01", reply;
    bool ok = WriteAll(fd, request.data(), request.size());
    c->out = request.size();
    c->back = ok ? ReadThrough(fd, '\x01', &reply) : 0;
    close(fd);
    return c->back > 0;
}

int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool ProbeRelay(int port, Counts* c) {
    int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    std::string text = GetRecordText();
    char header[6];
    std::snprintf(header, sizeof header, "b%04X", static_cast<unsigned>(text.size()));
    std::string request = header + text;
    char reply[5 + 1024];
    bool ok = WriteAll(fd, request.data(), request.size()) && ReadAll(fd, reply, 5);
    std::size_t length = ok ? std::strtoul(std::string(reply + 1, 4).c_str(), nullptr, 16) : 0;
    ok = ok && length <= 1024 && ReadAll(fd, reply + 5, length);
    close(fd);
    c->out = request.size();
    c->back = ok ? 5 + length : 0;
    return ok;
}

// ---- raw ping-pong over a fresh channel of the same kind ------------------------------------

// The responder reads `out` bytes and answers with `back` bytes, n times.
double PingPong(int client, int server, const Counts& c, int n) {
    std::thread responder([&] {
        char in[2048], reply[2048];
        std::memset(reply, 'R', sizeof reply);
        for (int i = 0; i < n; ++i)
            if (!ReadAll(server, in, c.out) || !WriteAll(server, reply, c.back)) return;
    });
    char request[2048], in[2048];
    std::memset(request, 'Q', sizeof request);
    double start = Now();
    int done = 0;
    for (; done < n; ++done)
        if (!WriteAll(client, request, c.out) || !ReadAll(client, in, c.back)) break;
    double rate = done / (Now() - start);
    responder.join();
    return done == n ? rate : 0;
}

double PtyPingPong(const Counts& c, int n) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
    MakeRaw(slave);
    double rate = PingPong(slave, master, c, n);
    close(master);
    close(slave);
    return rate;
}

double TcpPingPong(const Counts& c, int n) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int client = ConnectLoopback(ntohs(a.sin_port));
    int server = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    double rate = client >= 0 && server >= 0 ? PingPong(client, server, c, n) : 0;
    close(client);
    close(server);
    close(listener);
    return rate;
}

// ---- the link ------------------------------------------------------------------------------

struct LinkRun {
    double rate = 0;
    long allocations = -1;
    int failures = 0;
};

// The counters see an allocation of each kind (else a zero below would prove nothing).
bool CountersWork(void) {
    allocations = 0;
    counting = true;
    int* volatile p = new int(1);
    delete p;
    void* volatile q = std::malloc(16);
    std::free(q);
    counting = false;
    return allocations == (ORLIX_COUNTS_MALLOC ? 2 : 1);
}

LinkRun GetRecords(int n) {
    LinkRun run;
    char record[KTR218_RECORD_LEN + 1];
    for (int i = 0; i < 50; ++i)
        KTR218_GetRecord(40, record); // warm-up
    allocations = 0;
    counting = true;
    double start = Now();
    for (int i = 0; i < n; ++i)
        if (KTR218_GetRecord(40, record) != 0) ++run.failures;
    double elapsed = Now() - start;
    counting = false;
    run.rate = n / elapsed;
    run.allocations = allocations;
    return run;
}

void Report(const char* channel, const Counts& c, const LinkRun& link, double raw) {
    std::printf("%-4s  %3zu bytes out, %3zu back   GetRecord %8.0f/s   raw ping-pong %8.0f/s   "
                "ratio %.2f   failures %d   heap allocations %ld\n",
                channel, c.out, c.back, link.rate, raw, raw > 0 ? link.rate / raw : 0,
                link.failures, link.allocations);
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (n <= 0) n = 2000;
    if (!CountersWork()) {
        std::fprintf(stderr, "bench_getrecord: the allocation counters do not count (%ld)\n",
                     allocations.load());
        return 1;
    }
    char prefix[] = "/tmp/bench-getrecord-XXXXXX";
    if (!mkdtemp(prefix)) return 1;
    setenv("ORLIX_PREFIX", prefix, 1);
    Sim sim;
    if (!StartSim(std::string(prefix) + "/com", &sim)) {
        std::fprintf(stderr, "bench_getrecord: orlix-sim did not start\n");
        StopSim(sim);
        return 1;
    }
    Counts pty, tcp;
    bool probed = ProbePty(sim.pty, &pty) && ProbeRelay(sim.port, &tcp);

    int status = 1;
    if (probed) {
        setenv("ORLIX_COM9", sim.pty.c_str(), 1);
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = 9;
        CzasOczekiwaniaRS = 0.5;
        NrIdProg = 113;
        LinkRun serial, relay;
        if (Orlix_IniZlacze(0) == 0) serial = GetRecords(n);
        Orlix_ZamZlacze();

        TypLacza = ORLIX_LINK_TCP;
        NrPortuTCP = sim.port;
        std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "127.0.0.1");
        TCPIP_TimeOut = 500;
        Orlix_JestEcho = 0;
        if (Orlix_IniZlacze(0) == 0) relay = GetRecords(n);
        Orlix_ZamZlacze();

        std::printf("%d exchanges per channel against orlix-sim (--fifo 65535); allocations "
                    "counted: operator new%s\n",
                    n, ORLIX_COUNTS_MALLOC ? " and malloc/calloc/realloc" : " only");
        Report("pty", pty, serial, PtyPingPong(pty, n));
        Report("tcp", tcp, relay, TcpPingPong(tcp, n));
        status = serial.allocations == 0 && relay.allocations == 0 && serial.failures == 0 &&
                         relay.failures == 0
                     ? 0
                     : 2;
    } else {
        std::fprintf(stderr, "bench_getrecord: orlix-sim did not answer the probe\n");
    }
    StopSim(sim);
    std::error_code ignored;
    std::filesystem::remove_all(prefix, ignored);
    return status;
}
