// The cost of one polling tick to the flow-trend charts of the preview screens: twenty
// screens, each chart full for its span (1 s a point, each at its time, as the program plots
// its records), each given one new pair of points (flow, set-point) and the chart's new time
// per tick, then the passes of the event loop that draw and paint the shown ones. Spans 5, 30 and
// 120 min, with 1, 5 and 20 screens shown; the medians of the ticks' wall time and processor time,
// with their ranges, and of the heap allocations of a tick (operator new and malloc on the
// program's thread, bench_counters.h).
//
// Then the program's whole polling tick (the timer's callback and the passes of the event
// loop after it) over a pty against orlix-sim with 20 modules reporting every 0.25 s, a tick
// every 0.25 s so that each drains about one record a module, with 1 and with 20 preview
// screens shown, their charts full for the span, in interleaved rounds of three ticks each,
// after 80 ticks with all of them shown (the level bars' first looks, see PollingPhase): the
// tick's processor time, and the ratio of 20 shown to 1 shown (of the medians of all ticks,
// and the median and range of the rounds' ratios).
//
//   bench_chart [ticks]           default 15 ticks a row
//   bench_chart --quick           one short row of each, to check that it still runs

#include "bench_counters.h"
#include "bench_program.h"

#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "bench_sim.h"
#include "orlix/link/counters.h"
#include "orlix/link/transport.h"
#include "platform/userint.h"
#include "vexa/sysinfo.h"

#include "support/cpu_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kScreens = DEVICE_LIST_SIZE;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A flow that wanders around its set-point, with a spike now and then.
double Flow(long i) {
    return 12.0 + 0.8 * std::sin(static_cast<double>(i) * 0.01) + (i % 97 == 0 ? 5.0 : 0.0);
}

// The chart's clock: a point a second, from a fixed wall-clock time.
double At(long clock) {
    return 1.8e9 + static_cast<double>(clock);
}

// As the program sets up a module's chart and plots each record at its time.
void Fill(int panel, int minutes, long* clock) {
    ClearStripChart(panel, PREV_CHART);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_POINTS_PER_SCREEN, 20000);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_TIME_SPAN, minutes * 60.0);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_GAP_SECONDS, 3.0);
    for (int i = 0; i < minutes * 60; ++i, ++*clock) {
        const double values[2] = {Flow(*clock), 12.0};
        PlotStripChartAt(panel, PREV_CHART, At(*clock), values, 2);
    }
}

void Passes() {
    ProcessSystemEvents();
    ProcessSystemEvents();
}

struct Row {
    std::vector<double> wallMs, cpuMs, heap;
};

// One tick: a pair of points to every screen, then what the event loop does with them.
void Tick(const std::vector<int>& panels, long* clock, Row* row) {
    double cpu0 = ProcessCpuSeconds(), t0 = Now();
    counters::Start();
    for (int panel : panels) {
        const double values[2] = {Flow(*clock), 12.0};
        PlotStripChartAt(panel, PREV_CHART, At(*clock), values, 2);
        SetCtrlAttribute(panel, PREV_CHART, ATTR_CHART_NOW, At(*clock));
    }
    ++*clock;
    Passes();
    counters::Stop();
    row->heap.push_back(static_cast<double>(counters::heap));
    row->wallMs.push_back((Now() - t0) * 1e3);
    row->cpuMs.push_back((ProcessCpuSeconds() - cpu0) * 1e3);
}

void PrintRow(int minutes, int shown, const Row& row) {
    auto [wlo, whi] = std::minmax_element(row.wallMs.begin(), row.wallMs.end());
    auto [clo, chi] = std::minmax_element(row.cpuMs.begin(), row.cpuMs.end());
    std::printf("  span %3d min (%5d points a line), %2d shown: tick %7.2f ms (%6.2f-%7.2f), "
                "cpu %7.2f ms (%6.2f-%7.2f), heap %6.0f\n",
                minutes, minutes * 60, shown, Median(row.wallMs), *wlo, *whi, Median(row.cpuMs),
                *clo, *chi, Median(row.heap));
}

void RunSpan(const std::vector<int>& panels, int minutes, const std::vector<int>& shownCounts,
             int ticks) {
    long clock = 0;
    // Every chart over the same stretch of time, full, up to the first tick.
    for (int panel : panels) {
        long c = 0;
        Fill(panel, minutes, &c);
        clock = c;
    }
    for (int shown : shownCounts) {
        for (int i = 0; i < kScreens; ++i)
            i < shown ? DisplayPanel(panels[static_cast<size_t>(i)])
                      : HidePanel(panels[static_cast<size_t>(i)]);
        Passes();
        Row row;
        Tick(panels, &clock, &row); // the first draw of newly shown screens is not a tick
        row = Row{};
        for (int t = 0; t < ticks; ++t)
            Tick(panels, &clock, &row);
        PrintRow(minutes, shown, row);
    }
}

// ---- the program's polling tick ---------------------------------------------------------

constexpr int kModules = 20;
constexpr double kReportSeconds = 0.25;

int UsedSlots() {
    int n = 0;
    for (const DeviceSlot& slot : DeviceList)
        n += slot.used ? 1 : 0;
    return n;
}

struct PollRow {
    std::vector<double> cpuMs, exchanges;
};

// One tick of the polling timer, paced like the modules' reports, and the passes after it.
void PollTick(double* last, PollRow* row) {
    const double wait = *last + kReportSeconds - Now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    *last = Now();
    const long before = Orlix_LicznikiLacza()->exchanges;
    const double cpu0 = ProcessCpuSeconds();
    CbkFun_MainTimer(MainPanel, MAIN_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
    Passes();
    row->cpuMs.push_back((ProcessCpuSeconds() - cpu0) * 1e3);
    row->exchanges.push_back(static_cast<double>(Orlix_LicznikiLacza()->exchanges - before));
}

// Shows the first `shown` preview screens and hides the others; the first draw of newly
// shown screens is not a tick of the row.
void ShowScreens(int shown, double* last) {
    for (int slot = 0; slot < DEVICE_LIST_SIZE; ++slot) {
        if (!DeviceList[slot].used) continue;
        slot < shown ? DisplayPanel(DeviceList[slot].previewPanel)
                     : HidePanel(DeviceList[slot].previewPanel);
    }
    PollRow first;
    PollTick(last, &first);
}

void PrintRow(int minutes, int shown, const PollRow& row) {
    auto [lo, hi] = std::minmax_element(row.cpuMs.begin(), row.cpuMs.end());
    std::printf("  span %3d min, %2d shown: tick cpu %6.2f ms (%5.2f-%6.2f), exchanges %4.1f\n",
                minutes, shown, Median(row.cpuMs), *lo, *hi, Median(row.exchanges));
}

// Rounds of a few ticks with 1 screen shown, then as many with all shown: the two rows are
// interleaved, so that a change in the machine's speed during the run falls on both.
void PollSpan(int minutes, int ticks, double* last) {
    constexpr int kTicksARound = 3;
    const int rounds = std::max(1, ticks / kTicksARound);
    PollRow rows[2];
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        double medians[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            ShowScreens(i == 0 ? 1 : kModules, last);
            PollRow round;
            for (int t = 0; t < kTicksARound; ++t)
                PollTick(last, &round);
            medians[i] = Median(round.cpuMs);
            rows[i].cpuMs.insert(rows[i].cpuMs.end(), round.cpuMs.begin(), round.cpuMs.end());
            rows[i].exchanges.insert(rows[i].exchanges.end(), round.exchanges.begin(),
                                     round.exchanges.end());
        }
        if (medians[0] > 0) ratios.push_back(medians[1] / medians[0]);
    }
    PrintRow(minutes, 1, rows[0]);
    PrintRow(minutes, kModules, rows[1]);
    const double one = Median(rows[0].cpuMs), all = Median(rows[1].cpuMs);
    auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("  span %3d min: %d shown / 1 shown = %.2f (rounds %.2f, %.2f-%.2f)\n", minutes,
                kModules, one > 0 ? all / one : 0, Median(ratios), *lo, *hi);
}

void PollingPhase(const std::string& dir, const std::vector<int>& spans, int ticks, int warmTicks) {
    Sim sim;
    const std::string every = std::to_string(kReportSeconds);
    InicjujZmienne();
    if (!StartSimWith({"--pty", dir + "/com", "--modules", std::to_string(kModules),
                       "--report-interval", every, "--fifo", "0"},
                      &sim) ||
        WyswietlGrafikeEkrGl(PanelFilePath) != 0 || !OpenSerialLink(sim.pty)) {
        std::printf("polling tick: the simulator, the main screen or the link did not start\n");
        StopSim(sim);
        return;
    }
    std::printf("polling tick, %d modules reporting every %g s over a pty, a tick as often "
                "(medians of %d ticks, ranges)\n",
                kModules, kReportSeconds, ticks);
    double last = Now();
    PollRow warm;
    for (int i = 0; i < 40 && UsedSlots() < kModules; ++i)
        PollTick(&last, &warm);
    // The style keeps each look of a level bar (its value and text) once drawn, and the
    // simulator's levels keep reaching values not drawn before for a while: the first 80 ticks
    // with every screen shown draw about 270 new looks at about 0.15 ms each. A row measures the
    // screens as they run after that, as the first draw of newly shown screens is left out.
    ShowScreens(kModules, &last);
    for (int i = 0; i < warmTicks; ++i)
        PollTick(&last, &warm);
    for (int minutes : spans) {
        OperatorSettings settings = Fun_OperatorSettings();
        settings.chartSpanMinutes = minutes;
        Fun_ApplyOperatorSettings(settings);
        for (const DeviceSlot& slot : DeviceList)
            if (slot.used) FillChartUpToNow(slot.previewPanel, minutes * 60L, Flow, 12.0);
        PollSpan(minutes, ticks, &last);
    }
    Orlix_ZamZlacze();
    StopSim(sim);
    for (const DeviceSlot& slot : DeviceList)
        if (slot.used) DiscardPanel(slot.previewPanel);
    WycofajGrafikeEkrGl();
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int ticks = quick ? 3 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::string dir;
    if (!StartBenchProgram(argc, argv, "chart", &dir)) return 1;
    std::vector<int> panels;
    for (int i = 0; i < kScreens; ++i)
        if (int p = LoadPanel(0, PanelFilePath, PANEL_PREVIEW); p > 0) panels.push_back(p);
    if (static_cast<int>(panels.size()) != kScreens) {
        std::fprintf(stderr, "bench_chart: the preview screens did not load: %s\n",
                     GetPanelLoadError());
        return 1;
    }
    std::printf("chart tick, %d screens, 1 s a point (medians of %d ticks, ranges)\n", kScreens,
                ticks);
    const std::vector<int> spans = quick ? std::vector<int>{5} : std::vector<int>{5, 30, 120};
    const std::vector<int> shown = quick ? std::vector<int>{1, 20} : std::vector<int>{1, 5, 20};
    for (int minutes : spans)
        RunSpan(panels, minutes, shown, ticks);
    for (int p : panels)
        DiscardPanel(p);
    PollingPhase(dir, spans, ticks, quick ? 2 : 80);
    std::filesystem::remove_all(dir);
    return 0;
}
