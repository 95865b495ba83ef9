// Firmware upload rate of `orlix flash` (the library's L2-loader upload it runs) against
// orlix-sim, over a pseudo-terminal and over the TCP relay on loopback, next to a raw client
// that sends the same command frames to the same simulator on the same channel and reads
// each answer. Link and raw trials alternate; medians are reported with CPU microseconds and
// read/write-family system calls per exchange (getrusage, /proc/self/io syscr + syscw; socket
// send/recv calls are not among those, so the relay link's own traffic counts 0 there).
//
//   bench_flash [image KiB] [trials]        default 16 KiB, 5 trials per side and channel

#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/services/flash_upload.h"

#include "bench/bench_sim.h"
#include "support/cpu_time.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAddress = 7;
constexpr int kBuffer = 256;
constexpr int kChunk = 128;

// CPU seconds and read/write system calls of this process so far.
struct Usage {
    double cpu = 0;
    long syscalls = 0;
};

Usage CurrentUsage() {
    Usage u;
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    u.cpu = CpuSeconds(r);
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:" || key == "syscw:") u.syscalls += value;
    return u;
}

// ---- the command texts an upload sends ------------------------------------------------------

std::string Hex(unsigned long value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*lX", digits, value);
    return text;
}

std::string Text(int code, const std::string& fields) {
    std::string text =
        Hex(kAddress, 2) + Hex(113, 2) + "5A" + Hex(static_cast<unsigned>(code), 2) + fields;
    unsigned x = 0;
    for (char c : text)
        x ^= static_cast<unsigned char>(c);
    return text + Hex(x, 2);
}

// Start, per block the fills and one commit, close: what Orlix_WgrajFirmware sends.
std::vector<std::string> UploadTexts(const std::vector<unsigned char>& image) {
    std::vector<std::string> texts = {Text(0x10, "")};
    for (std::size_t block = 0; block < image.size(); block += kBuffer) {
        std::size_t end = std::min(image.size(), block + kBuffer);
        for (std::size_t a = block; a < end; a += kChunk) {
            std::size_t n = std::min<std::size_t>(kChunk, end - a);
            std::string fields = Hex(a - block, 4) + Hex(n, 2);
            for (std::size_t i = 0; i < n; ++i)
                fields += Hex(image[a + i], 2);
            texts.push_back(Text(0x12, fields));
        }
        texts.push_back(Text(0x13, Hex(block, 4)));
    }
    texts.push_back(Text(0x11, ""));
    return texts;
}

// ---- raw client -------------------------------------------------------------------------------

bool WriteAll(int fd, const std::string& bytes) {
    return ::WriteAll(fd, bytes.data(), bytes.size());
}

// Reads until `done(buffer)` holds (2 s at most).
template <typename Done> bool ReadUntil(int fd, std::string* in, Done done) {
    double deadline = Now() + 2;
    while (!done(*in)) {
        if (Now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[1024];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        in->append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool RawPty(const std::string& path, const std::vector<std::string>& texts) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    bool ok = true;
    for (const std::string& text : texts) {
        std::string in;
        ok = WriteAll(fd, std::string("\xFF\xFF\x00", 3) + text + "\x01") &&
             ReadUntil(fd, &in, [](const std::string& s) { return !s.empty() && s.back() == 1; });
        if (!ok) break;
    }
    close(fd);
    return ok;
}

bool RawRelay(int port, const std::vector<std::string>& texts) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    for (std::size_t i = 0; ok && i < texts.size(); ++i) {
        std::string in;
        ok = WriteAll(fd, "b" + Hex(texts[i].size(), 4) + texts[i]) &&
             ReadUntil(fd, &in, [](const std::string& s) {
                 return s.size() >= 5 &&
                        s.size() >= 5 + std::strtoul(s.substr(1, 4).c_str(), nullptr, 16);
             });
    }
    close(fd);
    return ok;
}

// ---- the link ---------------------------------------------------------------------------------

bool OpenLink(bool tcp, const Sim& sim) {
    NrIdProg = 113;
    if (tcp) {
        TypLacza = ORLIX_LINK_TCP;
        NrPortuTCP = sim.port;
        std::strcpy(NazwaServeraOrlixTCP, "127.0.0.1");
        TCPIP_TimeOut = 500;
    } else {
        setenv("ORLIX_COM9", sim.pty.c_str(), 1);
        TypLacza = ORLIX_LINK_SERIAL;
        NrZlaczaRS = 9;
        CzasOczekiwaniaRS = 0.5;
    }
    return Orlix_IniZlacze(0) == 0;
}

bool LinkUpload(bool tcp, const Sim& sim, const std::vector<unsigned char>& image) {
    if (!OpenLink(tcp, sim)) return false;
    OrlixImageSegment segment = {0, image.data(), static_cast<long>(image.size())};
    OrlixFlashOptions options = {kBuffer, 1, kChunk, nullptr, nullptr};
    OrlixFlashFailure failure{};
    bool ok = Orlix_WgrajFirmware(kAddress, &segment, 1, &options, &failure) == 0;
    Orlix_ZamZlacze();
    return ok;
}

struct Trial {
    double seconds = 0;
    Usage used;
};

template <typename Run> bool Measure(Run run, Trial* trial) {
    Usage before = CurrentUsage();
    double start = Now();
    bool ok = run();
    trial->seconds = Now() - start;
    Usage after = CurrentUsage();
    trial->used = {after.cpu - before.cpu, after.syscalls - before.syscalls};
    return ok;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Report(const char* channel, const char* side, const std::vector<Trial>& trials,
            std::size_t bytes, std::size_t exchanges) {
    std::vector<double> rate, cpu, calls;
    for (const Trial& t : trials) {
        rate.push_back(static_cast<double>(bytes) / t.seconds / 1024.0);
        cpu.push_back(t.used.cpu * 1e6 / static_cast<double>(exchanges));
        calls.push_back(static_cast<double>(t.used.syscalls) / static_cast<double>(exchanges));
    }
    std::printf("%-4s %-5s %9.1f KiB/s  %8.1f exchanges/s  %7.1f CPU us/exchange  %6.1f "
                "read+write calls/exchange\n",
                channel, side, Median(rate), Median(rate) * 1024.0 / bytes * exchanges, Median(cpu),
                Median(calls));
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const int trials = argc > 2 ? std::atoi(argv[2]) : 5;
    char dir[] = "/tmp/bench_flash.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    setenv("ORLIX_PREFIX", dir, 1);
    Sim sim;
    if (!StartSimWith({"--pty", std::string(dir) + "/com", "--tcp", "0", "--modules", "0",
                       "--report-interval", "0", "--instrument", "7:0x100"},
                      &sim)) {
        std::fprintf(stderr, "bench_flash: orlix-sim did not start\n");
        return 1;
    }
    std::vector<unsigned char> image(kib * 1024);
    std::mt19937 rng(218);
    for (unsigned char& b : image)
        b = static_cast<unsigned char>(rng());
    const std::vector<std::string> texts = UploadTexts(image);
    std::printf("image %zu bytes, buffer %d, fills of %d bytes: %zu exchanges per upload, "
                "%d trials each, medians\n",
                image.size(), kBuffer, kChunk, texts.size(), trials);
    int status = 0;
    for (bool tcp : {false, true}) {
        std::vector<Trial> link, raw;
        for (int i = 0; i < trials; ++i) {
            Trial l, r;
            bool ok =
                Measure([&] { return LinkUpload(tcp, sim, image); }, &l) &&
                Measure([&] { return tcp ? RawRelay(sim.port, texts) : RawPty(sim.pty, texts); },
                        &r);
            if (!ok) {
                std::fprintf(stderr, "bench_flash: a %s trial failed\n", tcp ? "tcp" : "pty");
                status = 1;
                break;
            }
            link.push_back(l);
            raw.push_back(r);
        }
        if (link.empty()) continue;
        Report(tcp ? "tcp" : "pty", "flash", link, image.size(), texts.size());
        Report(tcp ? "tcp" : "pty", "raw", raw, image.size(), texts.size());
    }
    StopSim(sim);
    std::string cleanup = std::string(dir) + "/com";
    unlink(cleanup.c_str());
    rmdir(dir);
    return status;
}
