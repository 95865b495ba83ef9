// Firmware upload rate of `orlix flash` (the library's L2-loader upload it runs) against
// orlix-sim, over a pseudo-terminal and over the TCP relay on loopback, next to a raw client
// that sends the same command frames to the same simulator on the same channel and reads
// each answer, doing per command what the link must do (on the pty: flush both queues with
// one call, write, wait, read); on the pty a raw client without the flush is shown beside.
// Link and raw trials alternate; medians (and ranges) are reported with processor
// microseconds and system calls per exchange, counted as the process makes them through libc
// (read, write, recv, send, ioctl, tcflush, poll, ppoll: bench_counters.h) on every wire
// alike. The link's open (on a line without echo it waits one time-out for the echo test) is
// a fixed cost, timed and reported apart from the upload.
//
//   bench_flash [image KiB] [trials]        default 16 KiB, 5 trials per side and channel
//   bench_flash --quick                     2 KiB, 1 trial: checks that it still runs

#include "bench/bench_channels.h"
#include "bench/bench_counters.h"

#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/services/flash_upload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kAddress = 7;
constexpr int kBuffer = 256;
constexpr int kChunk = 128;

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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

bool RawPty(RawLine& line, const std::vector<std::string>& texts, bool flush) {
    for (const std::string& text : texts)
        if (line.Exchange(std::string("\xFF\xFF\x00", 3) + text + "\x01", flush) == 0) return false;
    return true;
}

bool RawTcp(RawRelay& relay, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (relay.Exchange("b" + Hex(text.size(), 4) + text) == 0) return false;
    return true;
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

bool LinkUpload(const std::vector<unsigned char>& image) {
    OrlixImageSegment segment = {0, image.data(), static_cast<long>(image.size())};
    OrlixFlashOptions options = {kBuffer, 1, kChunk, nullptr, nullptr};
    OrlixFlashFailure failure{};
    return Orlix_WgrajFirmware(kAddress, &segment, 1, &options, &failure) == 0;
}

struct Trial {
    double seconds = 0, cpu = 0;
    long calls = 0;
};

template <typename Run> bool Measure(Run run, Trial* trial) {
    double cpu = ThreadCpu(), start = Now();
    counters::Start();
    bool ok = run();
    counters::Stop();
    trial->seconds = Now() - start;
    trial->cpu = ThreadCpu() - cpu;
    trial->calls = counters::calls;
    return ok;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Side {
    const char* name;
    std::function<bool(Trial*)> run;
};

void Report(const char* channel, const char* side, const std::vector<Trial>& trials,
            std::size_t bytes, std::size_t exchanges) {
    std::vector<double> rate, cpu, calls;
    for (const Trial& t : trials) {
        rate.push_back(static_cast<double>(bytes) / t.seconds / 1024.0);
        cpu.push_back(t.cpu * 1e6 / static_cast<double>(exchanges));
        calls.push_back(static_cast<double>(t.calls) / static_cast<double>(exchanges));
    }
    auto [lo, hi] = std::minmax_element(rate.begin(), rate.end());
    const double perSecond = 1024.0 / static_cast<double>(bytes) * static_cast<double>(exchanges);
    std::printf("%-4s %-16s %8.1f KiB/s (%.1f-%.1f)  %8.1f exchanges/s  %7.1f CPU us/exchange  "
                "%5.1f calls/exchange\n",
                channel, side, Median(rate), *lo, *hi, Median(rate) * perSecond, Median(cpu),
                Median(calls));
}

// The link's open, timed apart: a fixed cost of a session, not of an exchange.
bool OpenTimed(bool tcp, const Sim& sim, std::vector<double>* opens) {
    double start = Now();
    if (!OpenLink(tcp, sim)) return false;
    opens->push_back(Now() - start);
    return true;
}

// Trials of every side in turn; false when one failed.
bool RunChannel(bool tcp, const Sim& sim, const std::vector<unsigned char>& image,
                const std::vector<std::string>& texts, int trials) {
    RawLine line(sim.pty);
    RawRelay relay(sim.port);
    std::vector<double> opens;
    std::vector<Side> sides = {
        {"flash (link)",
         [&](Trial* t) {
             bool ok = OpenTimed(tcp, sim, &opens) && Measure([&] { return LinkUpload(image); }, t);
             Orlix_ZamZlacze();
             return ok;
         }},
        {tcp ? "raw" : "raw (flush)", [&](Trial* t) {
             return Measure([&] { return tcp ? RawTcp(relay, texts) : RawPty(line, texts, true); },
                            t);
         }}};
    if (!tcp)
        sides.push_back({"raw without flush", [&](Trial* t) {
                             return Measure([&] { return RawPty(line, texts, false); }, t);
                         }});
    std::vector<std::vector<Trial>> results(sides.size());
    for (int i = 0; i < trials; ++i)
        for (size_t s = 0; s < sides.size(); ++s) {
            Trial t;
            if (!sides[s].run(&t)) return false;
            results[s].push_back(t);
        }
    const char* channel = tcp ? "tcp" : "pty";
    for (size_t s = 0; s < sides.size(); ++s)
        Report(channel, sides[s].name, results[s], image.size(), texts.size());
    std::printf("%-4s link open, timed apart from the upload: median %.1f ms\n", channel,
                Median(opens) * 1e3);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::size_t kib = quick ? 2 : argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const int trials = quick ? 1 : argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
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
    for (bool tcp : {false, true})
        if (!RunChannel(tcp, sim, image, texts, trials)) {
            std::fprintf(stderr, "bench_flash: a %s trial failed\n", tcp ? "tcp" : "pty");
            status = 1;
        }
    StopSim(sim);
    std::string cleanup = std::string(dir) + "/com";
    unlink(cleanup.c_str());
    rmdir(dir);
    return status;
}
