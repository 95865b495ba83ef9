// KTR218_GetRecord exchanges per second against orlix-sim, over a pseudo-terminal and over
// the TCP relay on loopback, next to a raw ping-pong of the same byte counts over the same
// kind of channel; and the heap allocations the link and frame code make per exchange
// (every operator new and malloc in the process is counted; the answer must be 0).
//
//   bench_getrecord [exchanges]        default 2000 per channel

#include "bench_channels.h"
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
// Only allocations made while this flag is set are counted, so warm-up, set-up and printing stay
// out; both values are atomic because any thread in the process may allocate.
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
// glibc's internal entry points let the replacements below reach the real allocator; calling
// malloc from inside malloc would recurse into itself.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
// Each C allocation passes through Count before glibc does the work.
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
// Goes straight to __libc_malloc rather than malloc, so one operator new is counted once and not a
// second time by the replaced malloc.
static void* Allocate(std::size_t n) {
    return __libc_malloc(n);
}
#else
// Under AddressSanitizer the C entry points are left alone, so only operator new is counted;
// CountersWork and the printed header read this flag to match.
#define ORLIX_COUNTS_MALLOC 0
static void* Allocate(std::size_t n) {
    return std::malloc(n);
}
#endif

void* operator new(std::size_t n) {
    Count();
    // A zero-byte request asks for one byte so a distinct pointer comes back; an allocation
    // failure throws, as a plain operator new must.
    if (void* p = Allocate(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The array forms forward to the single forms, so each allocation is counted exactly once.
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
// Releases are not counted; memory from Allocate is malloc-family memory, hence std::free.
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

// ---- the link ------------------------------------------------------------------------------

struct LinkRun {
    double rate = 0;
    // -1 stays when the link did not open and GetRecords never ran, which makes main's status
    // check fail.
    long allocations = -1;
    int failures = 0;
};

// The counters see an allocation of each kind (else a zero below would prove nothing).
bool CountersWork(void) {
    // Expects 2 when malloc is counted (the new and the malloc) and 1 otherwise; the volatile
    // pointers keep the compiler from removing either pair.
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
    // The warm-up exchanges run outside the counting window, so allocations made on first use are
    // not charged to the measured exchanges.
    for (int i = 0; i < 50; ++i)
        KTR218_GetRecord(40, record); // warm-up
    allocations = 0;
    counting = true;
    double start = Now();
    for (int i = 0; i < n; ++i)
        if (KTR218_GetRecord(40, record) != 0) ++run.failures;
    double elapsed = Now() - start;
    counting = false;
    // Exchanges per wall-clock second: for example 2000 exchanges in 0.5 s give 4000/s.
    run.rate = n / elapsed;
    run.allocations = allocations;
    return run;
}

void Report(const char* channel, const Counts& c, const LinkRun& link, double raw) {
    // The ratio is printed as 0 when the raw rate is 0, avoiding a division by zero.
    std::printf("%-4s  %3zu bytes out, %3zu back   GetRecord %8.0f/s   raw ping-pong %8.0f/s   "
                "ratio %.2f   failures %d   heap allocations %ld\n",
                channel, c.out, c.back, link.rate, raw, raw > 0 ? link.rate / raw : 0,
                link.failures, link.allocations);
}

} // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    // atoi returns 0 for text that is not a number, so such input, like a negative count, falls
    // back to 2000.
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
        // StopSim runs even though the start failed.
        StopSim(sim);
        return 1;
    }
    Counts pty, tcp;
    // The relay is probed only when the pty probe succeeded; both give the byte counts the raw
    // ping-pongs send.
    bool probed = ProbePty(sim.pty, &pty) && ProbeRelay(sim.port, &tcp);

    int status = 1;
    if (probed) {
        setenv("ORLIX_COM9", sim.pty.c_str(), 1);
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = 9;
        CzasOczekiwaniaRS = 0.5;
        NrIdProg = 113;
        LinkRun serial, relay;
        // The close runs whether or not the open succeeded; a failed open leaves this channel's
        // run at its defaults.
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
        // Exit 0 only when both channels made zero heap allocations and had no failed exchange;
        // otherwise 2, leaving 1 for a simulator that did not start or answer.
        status = serial.allocations == 0 && relay.allocations == 0 && serial.failures == 0 &&
                         relay.failures == 0
                     ? 0
                     : 2;
    } else {
        std::fprintf(stderr, "bench_getrecord: orlix-sim did not answer the probe\n");
    }
    StopSim(sim);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(prefix, ignored);
    return status;
}
