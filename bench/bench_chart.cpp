// The cost of one polling tick to the flow-trend charts of the preview screens: twenty
// screens, each chart full for its span (1 s a point, each at its time, as the program plots
// its records), each given one new pair of points (flow, set-point) and the chart's new time
// per tick, then the passes of the event loop that draw and paint the shown ones. Spans 5, 30 and
// 120 min, with 1, 5 and 20 screens shown; the medians of the ticks' wall time and processor time,
// with their ranges, and of the heap allocations of a tick (operator new and malloc on the
// program's thread, bench_counters.h).
//
//   bench_chart [ticks]           default 15 ticks a row
//   bench_chart --quick           one short row, to check that it still runs

#include "bench_counters.h"
#include "bench_program.h"

#include "app/app.h"
#include "app/panel_ids.h"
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
    std::filesystem::remove_all(dir);
    return 0;
}
