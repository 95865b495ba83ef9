// The link's speed against fair baselines, every pair measured interleaved in one run
// (rounds A, B, A, B...), medians printed with processor microseconds, system calls and
// heap allocations per exchange on the measuring thread:
//   exchange  KTR218_GetRecord against a raw client sending the same bytes to the same
//             peer: orlix-sim (a simulator of its own per channel, holding every record the
//             channel takes), and an in-process responder that parses the request and
//             answers the simulator's reply with the request's tag; over a pty and TCP. On
//             the pty the raw client flushes both queues before each request as the link
//             must, and a raw client without that flush is shown beside it;
//   drain     records drained by one tick (CbkFun_MainTimer) into preview screens,
//             hidden and five shown (their charts full for the chart's span), against the
//             GetRecord rate on the same channel;
//   screen    the update of one preview screen per record, hidden and shown, with the
//             repaints of a shown screen per pass of the event loop, the whole service
//             of a record (decoding, screen, module model, record log line), and the
//             update's look-up of the control with the focus (which sits on the main
//             screen, as while records come in);
//   paced     records per second on a line paced at 38400 baud against the wire limit,
//             the link and a raw client interleaved.
//
//   bench_link [exchanges] [rounds] [records] [paced-seconds]   default 2000 5 10000 3
//   (paced-seconds: the time of each client on the paced line; sizes that would empty the
//   simulator's queue of 65535 records are refused)
//   bench_link --quick      small sizes, to check that it still runs
//
// System calls are counted as the process makes them through libc (bench_counters.h):
// read, write, recv, send, ioctl, tcflush, poll and ppoll, on every wire alike.

#include "bench_channels.h"
#include "bench_counters.h"
#include "bench_program.h"

#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "coordinator/ktr218.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/qt_access.h"
#include "platform/userint.h"
#include "vexa/sysinfo.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- measuring ------------------------------------------------------------------------------

struct Sample {
    double rate = 0, cpuUs = 0, calls = 0, heap = 0;
    double paintHeap = 0; // drain: the part of heap spent in the passes of the event loop
    int failures = 0;
};

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs `one` n times (false: a failure); per exchange figures.
Sample Measure(int n, const std::function<bool()>& one) {
    Sample s;
    double cpu0 = ThreadCpu(), t0 = Now();
    counters::Start();
    for (int i = 0; i < n; ++i)
        if (!one()) ++s.failures;
    counters::Stop();
    double wall = Now() - t0;
    s.rate = n / wall;
    s.cpuUs = (ThreadCpu() - cpu0) * 1e6 / n;
    s.calls = static_cast<double>(counters::calls) / n;
    s.heap = static_cast<double>(counters::heap) / n;
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Series {
    std::vector<Sample> runs;
    double Med(double Sample::*field) const {
        std::vector<double> v;
        for (const Sample& s : runs)
            v.push_back(s.*field);
        return Median(v);
    }
    // The median of the rounds' own ratios of rates: each round's pair ran back to back,
    // so a slow spell of the machine touches both sides of it alike.
    double PairedRatio(const Series& other) const {
        std::vector<double> v;
        for (size_t i = 0; i < runs.size() && i < other.runs.size(); ++i)
            if (other.runs[i].rate > 0) v.push_back(runs[i].rate / other.runs[i].rate);
        return Median(v);
    }
    int Failures() const {
        int f = 0;
        for (const Sample& s : runs)
            f += s.failures;
        return f;
    }
};

// The median rate with the range of the rounds, and the medians of the other figures.
void PrintSeries(const char* name, const Series& s) {
    double lo = 0, hi = 0;
    for (size_t i = 0; i < s.runs.size(); ++i) {
        lo = i == 0 ? s.runs[i].rate : std::min(lo, s.runs[i].rate);
        hi = i == 0 ? s.runs[i].rate : std::max(hi, s.runs[i].rate);
    }
    std::printf("  %-28s %9.0f/s (%.0f-%.0f)  cpu %7.1f us  calls %5.1f  heap %5.2f  failures "
                "%d\n",
                name, s.Med(&Sample::rate), lo, hi, s.Med(&Sample::cpuUs), s.Med(&Sample::calls),
                s.Med(&Sample::heap), s.Failures());
}

struct Side {
    const char* name;
    std::function<Sample()> run;
};

// Interleaves the sides for `rounds` rounds (A, B, C, A, B, C...) and prints each, with the
// ratio of the first side's rate to each of the others'.
void Compare(const char* title, int rounds, const std::vector<Side>& sides) {
    std::vector<Series> series(sides.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < sides.size(); ++i)
            series[i].runs.push_back(sides[i].run());
    std::printf("%s (medians of %d rounds)\n", title, rounds);
    for (size_t i = 0; i < sides.size(); ++i)
        PrintSeries(sides[i].name, series[i]);
    for (size_t i = 1; i < sides.size(); ++i) {
        double other = series[i].Med(&Sample::rate);
        std::printf("  ratio %s / %s: %.2f (median of the rounds' ratios %.2f)\n", sides[0].name,
                    sides[i].name, other > 0 ? series[0].Med(&Sample::rate) / other : 0,
                    series[0].PairedRatio(series[i]));
    }
}

// ---- the link and the raw client ------------------------------------------------------------

bool LinkGetRecord() {
    static char record[KTR218_RECORD_LEN + 1];
    return KTR218_GetRecord(40, record) == 0;
}

bool OpenRelayLink(int port) {
    TypLacza = ORLIX_LINK_TCP;
    NrPortuTCP = port;
    std::snprintf(NazwaServeraOrlixTCP, sizeof NazwaServeraOrlixTCP, "127.0.0.1");
    TCPIP_TimeOut = 500;
    NrIdProg = 113;
    Orlix_JestEcho = 0;
    return Orlix_IniZlacze(0) == 0;
}

std::string LineRequest() {
    return std::string("\xFF\xFF\x00", 3) + GetRecordText() + "\x01";
}

std::string RelayRequest() {
    char header[6];
    std::snprintf(header, sizeof header, "b%04X", static_cast<unsigned>(GetRecordText().size()));
    return header + GetRecordText();
}

// ---- the in-process responder ---------------------------------------------------------------

// The reply text with the tag of the request text and its checksum made again.
std::string Answer(const std::string& replyText, const std::string& requestText) {
    std::string text = replyText;
    if (requestText.size() >= 6 && text.size() >= 8) text.replace(4, 2, requestText, 4, 2);
    int x = 0;
    for (size_t i = 0; i + 2 < text.size(); ++i)
        x ^= static_cast<unsigned char>(text[i]);
    char sum[3];
    std::snprintf(sum, sizeof sum, "%02X", x);
    text.replace(text.size() - 2, 2, sum);
    return text;
}

// Serves the line (master of a pty) or relay connections, answering every request with
// the simulator's reply bytes, until stopped.
class Responder {
  public:
    Responder(std::string linePrefix, std::string replyText)
        : prefix_(std::move(linePrefix)), reply_(std::move(replyText)) {}
    ~Responder() { Stop(); }

    bool StartLine(std::string* slaveName) {
        int master, slave;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
        MakeRaw(slave);
        *slaveName = ttyname(slave);
        slave_ = slave;
        fds_.push_back({master, POLLIN, 0});
        ins_.emplace_back();
        line_ = true;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    bool StartRelay(int* port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
            return false;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        *port = ntohs(a.sin_port);
        fds_.push_back({fd, POLLIN, 0});
        ins_.emplace_back();
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (pollfd& p : fds_)
            close(p.fd);
        fds_.clear();
        if (slave_ >= 0) close(slave_);
        slave_ = -1;
    }

  private:
    void Run() {
        while (!stop_) {
            if (poll(fds_.data(), fds_.size(), 100) <= 0) continue;
            for (size_t i = 0; i < fds_.size(); ++i)
                if (fds_[i].revents & POLLIN) Serve(i);
        }
    }

    void Serve(size_t i) {
        if (!line_ && i == 0) {
            int c = accept(fds_[0].fd, nullptr, nullptr);
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fds_.push_back({c, POLLIN, 0});
            ins_.emplace_back();
            return;
        }
        char buf[2048];
        ssize_t n = read(fds_[i].fd, buf, sizeof buf);
        if (n <= 0) {
            fds_[i].events = 0;
            return;
        }
        std::string& in = ins_[i];
        in.append(buf, static_cast<size_t>(n));
        line_ ? TakeLine(fds_[i].fd, in) : TakeRelay(fds_[i].fd, in);
    }

    void TakeLine(int fd, std::string& in) {
        size_t end;
        while ((end = in.find('\x01')) != std::string::npos) {
            size_t start = in.rfind('\x00', end);
            std::string text =
                start == std::string::npos ? "" : in.substr(start + 1, end - start - 1);
            in.erase(0, end + 1);
            std::string out = prefix_ + Answer(reply_, text) + "\x01";
            WriteAll(fd, out.data(), out.size());
        }
    }

    void TakeRelay(int fd, std::string& in) {
        while (in.size() >= 5) {
            size_t length = std::strtoul(in.substr(1, 4).c_str(), nullptr, 16);
            if (in.size() < 5 + length) return;
            std::string text = Answer(reply_, in.substr(5, length));
            in.erase(0, 5 + length);
            char header[6];
            std::snprintf(header, sizeof header, "b%04X", static_cast<unsigned>(text.size()));
            std::string out = header + text;
            WriteAll(fd, out.data(), out.size());
        }
    }

    std::string prefix_, reply_;
    std::vector<pollfd> fds_;
    std::vector<std::string> ins_;
    bool line_ = false;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The simulator's GetRecord reply: on the line (bytes before the text, the text) and
// over the relay (the text).
struct Template {
    std::string linePrefix, text;
};

bool CaptureTemplate(const Sim& sim, Template* t) {
    RawLine line(sim.pty);
    const std::string request = LineRequest();
    if (line.fd < 0 || !WriteAll(line.fd, request.data(), request.size())) return false;
    std::string reply;
    if (ReadThrough(line.fd, '\x01', &reply) == 0) return false;
    size_t zero = reply.find('\x00');
    if (zero == std::string::npos) return false;
    t->linePrefix = reply.substr(0, zero + 1);
    t->text = reply.substr(zero + 1, reply.size() - zero - 2);
    return true;
}

// ---- exchange phase -------------------------------------------------------------------------

constexpr int kWarmUp = 50;
constexpr int kPtySides = 3, kTcpSides = 2;

// Records one channel's sides take from a simulator's queue: it must never run dry, or the
// exchanges would measure the short "queue empty" answer instead of a record.
long RecordsFor(int sides, int n, int rounds) {
    return static_cast<long>(sides) * (kWarmUp + static_cast<long>(n) * rounds);
}

// The records left in the simulator's queue, after a channel against orlix-sim.
void PrintRecordsLeft(bool ownSim) {
    if (!ownSim) return;
    int left = -1;
    KTR218_GetSizeOfFIFO(CoordinatorAddress, &left);
    std::printf("  records left in the simulator's queue: %d\n", left);
}

// A raw exchange counts only when the whole expected reply came back.
Sample RawSample(int n, std::size_t expected, const std::function<std::size_t()>& exchange) {
    return Measure(n, [&] { return exchange() == expected; });
}

void ExchangePty(const char* peer, const std::string& device, const Counts& bytes, int n,
                 int rounds, bool ownSim) {
    if (!OpenSerialLink(device)) {
        std::printf("pty, %s: the link did not open\n", peer);
        return;
    }
    RawLine raw(device);
    const std::string request = LineRequest();
    for (int i = 0; i < kWarmUp; ++i)
        LinkGetRecord(), raw.Exchange(request, true), raw.Exchange(request, false);
    std::string title = std::string("exchange over a pty, peer ") + peer;
    Compare(
        title.c_str(), rounds,
        {{"link GetRecord", [&] { return Measure(n, LinkGetRecord); }},
         {"raw client (flush, as link)",
          [&] { return RawSample(n, bytes.back, [&] { return raw.Exchange(request, true); }); }},
         {"raw client without flush",
          [&] { return RawSample(n, bytes.back, [&] { return raw.Exchange(request, false); }); }}});
    PrintRecordsLeft(ownSim);
    Orlix_ZamZlacze();
}

void ExchangeTcp(const char* peer, int port, const Counts& bytes, int n, int rounds, bool ownSim) {
    if (!OpenRelayLink(port)) {
        std::printf("tcp, %s: the link did not open\n", peer);
        return;
    }
    RawRelay raw(port);
    const std::string request = RelayRequest();
    for (int i = 0; i < kWarmUp; ++i)
        LinkGetRecord(), raw.Exchange(request);
    std::string title = std::string("exchange over TCP, peer ") + peer;
    Compare(title.c_str(), rounds,
            {{"link GetRecord", [&] { return Measure(n, LinkGetRecord); }},
             {"raw client",
              [&] { return RawSample(n, bytes.back, [&] { return raw.Exchange(request); }); }}});
    PrintRecordsLeft(ownSim);
    Orlix_ZamZlacze();
}

// Each channel against orlix-sim gets a simulator of its own, holding what it will take.
void ExchangePhase(const std::string& dir, const Template& t, const Counts& pty, const Counts& tcp,
                   int n, int rounds) {
    Sim sim;
    if (StartSim(dir + "/com-xpty", &sim,
                 std::to_string(RecordsFor(kPtySides, n, rounds) + 1).c_str()))
        ExchangePty("orlix-sim", sim.pty, pty, n, rounds, true);
    StopSim(sim);
    if (StartSim(dir + "/com-xtcp", &sim,
                 std::to_string(RecordsFor(kTcpSides, n, rounds) + 1).c_str()))
        ExchangeTcp("orlix-sim", sim.port, tcp, n, rounds, true);
    StopSim(sim);
    {
        Responder r(t.linePrefix, t.text);
        std::string slave;
        if (r.StartLine(&slave)) ExchangePty("in-process responder", slave, pty, n, rounds, false);
    }
    {
        Responder r(t.linePrefix, t.text);
        int port = 0;
        if (r.StartRelay(&port)) ExchangeTcp("in-process responder", port, tcp, n, rounds, false);
    }
}

// ---- drain and screen phases ----------------------------------------------------------------

// Counts the paint events of the watched widgets (the level bars of shown screens).
class PaintCounter : public QObject {
  public:
    std::vector<QObject*> windows;
    long paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint &&
            std::find(windows.begin(), windows.end(), o) != windows.end())
            ++paints;
        return false;
    }
};

// Two passes: the first shows the waiting values, the second paints them.
void TwoPasses() {
    ProcessSystemEvents();
    ProcessSystemEvents();
}

// A flow that wanders a little around its set-point.
double GentleFlow(long secondsAgo) {
    return 12.0 + 0.5 * std::sin(static_cast<double>(secondsAgo) * 0.05);
}

void ShowPreviews(bool shown, PaintCounter* counter) {
    counter->windows.clear();
    for (DeviceSlot& s : DeviceList) {
        if (!s.used) continue;
        if (shown)
            FillChartUpToNow(s.previewPanel,
                             std::lround(Fun_OperatorSettings().chartSpanMinutes * 60), GentleFlow,
                             12.5);
        shown ? DisplayPanel(s.previewPanel) : HidePanel(s.previewPanel);
        if (shown) counter->windows.push_back(CtrlWidget(s.previewPanel, PREV_LEVEL));
    }
    TwoPasses();
}

bool OpenChannel(bool tcp, const Sim& sim) {
    return tcp ? OpenRelayLink(sim.port) : OpenSerialLink(sim.pty);
}

// One tick drains what the coordinator holds; the pass of the event loop after it is
// part of the drain (the screens show the last values then). The heap of that pass (Qt
// painting the screens) is counted apart from the tick's own.
Sample DrainTick(int records, PaintCounter* counter) {
    counter->paints = 0;
    long passHeap = 0;
    Sample s = Measure(1, [&] {
        CbkFun_MainTimer(MainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
        long before = counters::heap;
        TwoPasses();
        passHeap = counters::heap - before;
        return true;
    });
    s.rate *= records;
    s.cpuUs /= records;
    s.calls /= records;
    s.heap = (s.heap - static_cast<double>(passHeap)) / records; // the tick's own
    s.paintHeap = static_cast<double>(passHeap) / records;
    int left = -1;
    KTR218_GetSizeOfFIFO(CoordinatorAddress, &left);
    s.failures = left;
    return s;
}

// Per round a fresh simulator holding 2 x records: GetRecord takes half, the tick the rest.
void DrainPair(bool tcp, bool shown, int records, int rounds, const std::string& dir,
               PaintCounter* counter) {
    ShowPreviews(shown, counter);
    Series get, drain;
    long paints = 0;
    std::string fifo = std::to_string(2 * records);
    for (int r = 0; r < rounds; ++r) {
        Sim sim;
        if (!StartSim(dir + "/com-drain", &sim, fifo.c_str()) || !OpenChannel(tcp, sim)) {
            StopSim(sim);
            std::printf("drain: the simulator or the link did not start\n");
            return;
        }
        get.runs.push_back(Measure(records, LinkGetRecord));
        drain.runs.push_back(DrainTick(records, counter));
        paints += counter->paints;
        Orlix_ZamZlacze();
        StopSim(sim);
    }
    std::printf("drain over %s, %s preview screens (medians of %d rounds; failures = records "
                "left)\n",
                tcp ? "TCP" : "a pty", shown ? "five shown" : "hidden", rounds);
    PrintSeries("GetRecord", get);
    PrintSeries("tick drain", drain);
    double g = get.Med(&Sample::rate);
    std::printf("  heap per record in the passes after the tick (Qt painting): %.2f\n",
                drain.Med(&Sample::paintHeap));
    std::printf("  ratio drain / GetRecord: %.2f (median of the rounds' ratios %.2f)",
                g > 0 ? drain.Med(&Sample::rate) / g : 0, drain.PairedRatio(get));
    if (shown)
        std::printf("   level bar paints per shown screen per tick: %.1f",
                    static_cast<double>(paints) / rounds /
                        std::max<size_t>(1, counter->windows.size()));
    std::printf("\n");
}

// Creates the five modules' preview screens with a short first drain.
bool MakePreviews(const std::string& dir) {
    Sim sim;
    bool ok = StartSim(dir + "/com-warm", &sim, "50") && OpenSerialLink(sim.pty);
    if (ok) CbkFun_MainTimer(MainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    Orlix_ZamZlacze();
    StopSim(sim);
    return ok;
}

int FirstSlot() {
    for (int i = 0; i < DEVICE_LIST_SIZE; ++i)
        if (DeviceList[i].used) return i;
    return -1;
}

Sample ScreenUpdates(int slot, int n, PaintCounter* counter) {
    counter->paints = 0;
    int i = 0;
    Sample s = Measure(n, [&] {
        ++i;
        Fun_AddValuesToPrevScr(slot, static_cast<unsigned char>(i & 1 ? 1 : 3), 0x1234,
                               10.0f + static_cast<float>(i % 7), 12.5f, 21.0f, 3.7f,
                               static_cast<unsigned char>(i));
        return true;
    });
    TwoPasses();
    return s;
}

// The whole service of one received record, as the tick runs it after the exchange: decoding,
// the preview screen, the module model and the record log's line (one write each).
Sample RecordService(int slot, int n) {
    KTR218Record r{};
    r.identity =
        (static_cast<uint64_t>(DeviceList[slot].identityHigh) << 32) | DeviceList[slot].identityLow;
    r.networkAddress = 0x1234;
    r.status = 1;
    r.setPoint = 12.5f;
    r.aux1 = 21.0f;
    r.aux2 = 3.7f;
    // Seven records made beforehand: making them is not the program's work.
    char texts[7][KTR218_RECORD_LEN + 1];
    for (int k = 0; k < 7; ++k) {
        for (float& reading : r.readings)
            reading = 10.0f + static_cast<float>(k);
        r.level = static_cast<unsigned char>(40 + k);
        KTR218_EncodeRecord(&r, texts[k]);
    }
    int i = 0;
    return Measure(n, [&] {
        Fun_RecivedRecordService(texts[++i % 7]);
        return true;
    });
}

// The operator's focus on the main screen's device list, as while records come in.
bool FocusMainScreen() {
    PanelWidget(MainPanel)->activateWindow();
    SetActiveCtrl(MainPanel, MAIN_DEVICELIST);
    for (int i = 0; i < 100 && GetActiveCtrl(MainPanel) != MAIN_DEVICELIST; ++i)
        TwoPasses();
    return GetActiveCtrl(MainPanel) == MAIN_DEVICELIST;
}

void ScreenPhase(int n, int rounds, PaintCounter* counter) {
    int slot = FirstSlot();
    if (slot < 0) return;
    ShowPreviews(false, counter);
    DisplayPanel(MainPanel);
    Series hidden, shown, service, lookups;
    long paints = 0;
    int focused = 0;
    for (int r = 0; r < rounds; ++r) {
        HidePanel(DeviceList[slot].previewPanel);
        focused += FocusMainScreen();
        hidden.runs.push_back(ScreenUpdates(slot, n, counter));
        DisplayPanel(DeviceList[slot].previewPanel);
        counter->windows = {CtrlWidget(DeviceList[slot].previewPanel, PREV_LEVEL)};
        TwoPasses();
        focused += FocusMainScreen();
        shown.runs.push_back(ScreenUpdates(slot, n, counter));
        paints += counter->paints;
        service.runs.push_back(RecordService(slot, n));
        focused += FocusMainScreen();
        lookups.runs.push_back(
            Measure(n, [&] { return GetActiveCtrl(DeviceList[slot].previewPanel) == 0; }));
        TwoPasses();
    }
    std::printf("screen update, %d records a pass (medians of %d rounds; rate = records/s; "
                "focus on the main screen's list in %d of %d passes)\n",
                n, rounds, focused, 3 * rounds);
    PrintSeries("hidden screen", hidden);
    PrintSeries("shown screen", shown);
    PrintSeries("record service", service);
    PrintSeries("its focus lookup alone", lookups);
    std::printf("  level bar paints of the shown screen per pass: %.1f\n",
                static_cast<double>(paints) / rounds);
    HidePanel(DeviceList[slot].previewPanel);
}

void UiPhases(int records, int rounds, const std::string& dir) {
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    InicjujZmienne();
    if (WyswietlGrafikeEkrGl(PanelFilePath) != 0 || !MakePreviews(dir)) {
        std::printf("drain: the main screen or the preview screens did not come up\n");
        return;
    }
    for (bool tcp : {false, true})
        for (bool shown : {false, true})
            DrainPair(tcp, shown, records, rounds, dir, &counter);
    ScreenPhase(records, rounds, &counter);
    for (DeviceSlot& s : DeviceList)
        if (s.used) DiscardPanel(s.previewPanel);
    WycofajGrafikeEkrGl();
    qApp->removeEventFilter(&counter);
}

// ---- paced line -----------------------------------------------------------------------------

// Exchanges one after the other for `seconds`; the duration of each is added to times.
Sample PacedRun(double seconds, const std::function<bool()>& one, std::vector<double>* times) {
    Sample s;
    int done = 0;
    double t0 = Now(), last = t0;
    while (last - t0 < seconds) {
        if (one())
            ++done;
        else
            ++s.failures;
        double t = Now();
        times->push_back(t - last);
        last = t;
    }
    s.rate = done / (last - t0);
    return s;
}

void PrintPaced(const char* name, const Series& s, std::vector<double> times, double limit) {
    double rate = s.Med(&Sample::rate), typical = 1 / Median(std::move(times));
    std::printf("  %-16s %6.2f records/s, %5.1f %% of the wire limit; from the median exchange "
                "%6.2f/s, %5.1f %% (%d failures)\n",
                name, rate, 100 * rate / limit, typical, 100 * typical / limit, s.Failures());
}

// The link and a raw client on a line paced at 38400 baud, interleaved in rounds, against
// the wire limit: the bytes of one exchange, both ways, 10 bits a byte.
void PacedPhase(double seconds, int rounds, const Counts& pty, const std::string& dir) {
    const long baud = 38400;
    Sim sim;
    std::string link = dir + "/com-paced", baudText = std::to_string(baud);
    if (!StartSimWith(
            {"--pty", link, "--fifo", "65535", "--report-interval", "0", "--baud", baudText},
            &sim) ||
        !OpenSerialLink(sim.pty)) {
        std::printf("paced: the simulator or the link did not start\n");
        StopSim(sim);
        return;
    }
    RawLine raw(sim.pty);
    const std::string request = LineRequest();
    auto rawExchange = [&] { return raw.Exchange(request, true) == pty.back; };
    LinkGetRecord(), rawExchange(); // warm-up
    Series linkRuns, rawRuns;
    std::vector<double> linkTimes, rawTimes;
    for (int r = 0; r < rounds; ++r) {
        linkRuns.runs.push_back(PacedRun(seconds / rounds, LinkGetRecord, &linkTimes));
        rawRuns.runs.push_back(PacedRun(seconds / rounds, rawExchange, &rawTimes));
    }
    double limit = baud / 10.0 / static_cast<double>(pty.out + pty.back);
    std::printf("paced line, %ld baud, %zu + %zu bytes an exchange, wire limit %.2f/s (medians "
                "of %d rounds)\n",
                baud, pty.out, pty.back, limit, rounds);
    PrintPaced("link GetRecord", linkRuns, linkTimes, limit);
    PrintPaced("raw client", rawRuns, rawTimes, limit);
    Orlix_ZamZlacze();
    StopSim(sim);
}

} // namespace

struct Options {
    int n = 2000, rounds = 5, records = 10000;
    double paced = 3.0;
};

// bench_link [exchanges] [rounds] [records] [paced-seconds], or --quick
bool Parse(int argc, char** argv, Options* o) {
    if (argc > 1 && std::strcmp(argv[1], "--quick") == 0) {
        *o = {20, 1, 50, 0.5};
        return true;
    }
    if (argc > 1) o->n = std::max(1, std::atoi(argv[1]));
    if (argc > 2) o->rounds = std::max(1, std::atoi(argv[2]));
    if (argc > 3) o->records = std::max(1, std::atoi(argv[3]));
    if (argc > 4) o->paced = std::atof(argv[4]);
    // The simulator's queue holds 65535 records: a run that would empty it is refused.
    const long most = RecordsFor(kPtySides, o->n, o->rounds);
    if (most + 1 > 65535 || 2L * o->records > 65535) {
        std::fprintf(stderr,
                     "bench_link: %d exchanges x %d rounds x %d sides (+ warm-up) or 2 x %d "
                     "records exceed the simulator's queue of 65535 records\n",
                     o->n, o->rounds, kPtySides, o->records);
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) return 2;
    std::string dir;
    if (!StartBenchProgram(argc, argv, "link", &dir)) return 1;
    Orlix_OdczytajZbiorKonfig();

    Sim sim;
    Template t;
    Counts pty, tcp;
    bool ok = StartSim(dir + "/com", &sim) && CaptureTemplate(sim, &t) && ProbePty(sim.pty, &pty) &&
              ProbeRelay(sim.port, &tcp);
    if (!ok) {
        std::fprintf(stderr, "bench_link: orlix-sim did not start or answer\n");
        StopSim(sim);
        return 1;
    }
    std::printf("GetRecord: pty %zu bytes out, %zu back; tcp %zu out, %zu back; heap counted: "
                "operator new%s\n",
                pty.out, pty.back, tcp.out, tcp.back,
                ORLIX_COUNTS_MALLOC ? " and malloc/calloc/realloc" : " only");
    StopSim(sim);
    ExchangePhase(dir, t, pty, tcp, o.n, o.rounds);
    UiPhases(o.records, o.rounds, dir);
    if (o.paced > 0) PacedPhase(o.paced, o.rounds, pty, dir);
    std::filesystem::remove_all(dir);
    return 0;
}
