// The "Runs" window over a big run store: the processor time of opening it (the panel's first
// load, the newest runs read into the table and the count of all that match) and of reading
// the table again, with every module or one of them. Offscreen; no link is needed.
//
//   bench_runs_window [--quick]   full: 10000 runs, 7 trials; quick: 10000 runs, 2 trials
//   bench_runs_window --show SECONDS [--pdf FILE]
//                                 for the README's pictures: the window stays shown that long
//                                 (take the screenshot meanwhile), and the newest run's report
//                                 is written to FILE
//
// Prints the median CPU milliseconds of each step and the rows shown.
#include "app/panel_ids.h"
#include "app/runs.h"
#include "bench_program.h"
#include "platform/report_pdf.h"
#include "platform/utility.h"
#include "pumps/run_report.h"
#include "pumps/run_store.h"
#include "support/cpu_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kCoordinator = "C0FFEE01";

const char* const kNames[] = {"Hall A pump 1", "Hall A pump 2", "Stack B", "Yard C", "Lab bench 4"};

void Calibrate(RunStore& store, long long id, double setPoint, double pre, double post,
               double wall) {
    store.insertCalibration(id, CalibrationPhase::Pre,
                            Calibration{true, pre, setPoint, wall - 600, "Defender 510 #1042"});
    store.insertCalibration(id, CalibrationPhase::Post,
                            Calibration{true, post, setPoint, wall + 3700, "Defender 510 #1042"});
}

// The newest run's flow, one record every 2 s, with a stretch that nobody heard.
void Samples(RunStore& store, long long id, double from, double setPoint) {
    for (int i = 0; i < 1500; ++i) {
        if (i >= 700 && i < 760) continue;
        double flow = setPoint * (1 + 0.02 * std::sin(i / 40.0) + 0.01 * std::sin(i * 1.7));
        store.insertSample(
            {id, i, from + 2.0 * i, static_cast<float>(flow), static_cast<float>(setPoint), 1});
    }
    RunEvent gap;
    gap.runId = id;
    gap.kind = RunEventKind::Stale;
    gap.from = from + 1400;
    gap.to = from + 1520;
    store.insertEvent(&gap);
}

// runs ended runs of five modules, an hour apart, a third of them calibrated.
bool MakeStore(const std::string& path, int runs) {
    RunStore store;
    std::string message;
    if (store.open(path, false, &message) != 0) return false;
    double wall = WallClock() - 3600.0 * runs;
    store.begin();
    for (int i = 0; i < runs; ++i) {
        SamplingRun run;
        run.coordinator = kCoordinator;
        run.plan.module = (0x1A2B3C00ULL + static_cast<uint64_t>(i % 5)) << 32;
        run.plan.moduleName = kNames[i % 5];
        run.plan.setPoint = 1.5 + (i % 4) * 0.5;
        run.plan.durationSeconds = 3000;
        run.created = run.started = wall;
        run.ended = wall + 3000;
        run.state = RunState::Ended;
        run.endNote = RUN_END_DURATION;
        run.runSeconds = 3000;
        run.monitoredSeconds = 3000;
        run.volumeLitres = run.plan.setPoint * 3000 / 1000 * (0.98 + 0.01 * (i % 5));
        run.alarmCount = i % 7 == 3 ? 1 + i % 3 : 0;
        run.sampleCount = i == runs - 1 ? 1440 : 0;
        if (store.insertRun(&run) != 0) return false;
        if (i % 3 == 0) {
            double pre = run.plan.setPoint; // factors of 2^-n keep the figures short
            Calibrate(store, run.id, run.plan.setPoint, pre, pre * (i % 9 == 0 ? 1.0625 : 0.984375),
                      wall);
        }
        if (i == runs - 1) Samples(store, run.id, wall, run.plan.setPoint);
        wall += 3600;
    }
    return store.commit() == 0;
}

// The newest run's report, as Export... writes it.
bool WritePdf(const char* path) {
    RunFilter f;
    f.limit = 1;
    std::vector<SamplingRun> newest;
    RunStore* store = Fun_RunService()->store();
    RunReport report;
    std::string error;
    return store->listRuns(f, &newest) == 0 && !newest.empty() &&
           RunReport_Load(*store, newest[0].id, &report) == 0 &&
           WritePdfReport(RunReport_Pdf(report, 5.0), path, &error) == 0;
}

// Shows the window for seconds, handling its events.
void Show(double seconds) {
    SetActiveTableRow(Fun_RunsPanel(), RUNS_TABLE, 0);
    double until = Timer() + seconds;
    while (Timer() < until) {
        ProcessSystemEvents();
        Delay(0.05);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Step> double CpuMs(Step step) {
    double before = ProcessCpuSeconds();
    step();
    return (ProcessCpuSeconds() - before) * 1000.0;
}

int Rows() {
    int rows = 0;
    GetNumTableRows(Fun_RunsPanel(), RUNS_TABLE, &rows);
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    double show = argc > 2 && std::strcmp(argv[1], "--show") == 0 ? std::atof(argv[2]) : 0;
    const char* pdf = argc > 4 && std::strcmp(argv[3], "--pdf") == 0 ? argv[4] : nullptr;
    const int runs = 10000, trials = quick ? 2 : 7;
    std::string prefix;
    if (!StartBenchProgram(argc, argv, "runs-window", &prefix)) return 1;
    Vexa_CheckIfDirectoryExist(DataDir, 1);
    if (!MakeStore(RunStore_PathIn(DataDir), runs))
        return std::fprintf(stderr, "cannot make the store\n"), 1;
    Fun_OpenRuns(kCoordinator);
    if (!Fun_RunService() || !Fun_RunService()->store())
        return std::fprintf(stderr, "no run store\n"), 1;

    double open = CpuMs([] { CbkFun_Runs(0, 0, EVENT_COMMIT, nullptr, 0, 0); });
    int shown = Rows();
    std::vector<double> again;
    for (int i = 0; i < trials; ++i)
        again.push_back(CpuMs([] { Fun_RefreshRunsWindow(); }));
    std::printf("runs in the store        %d\n", runs);
    std::printf("rows shown               %d\n", shown);
    std::printf("open the window (CPU)    %.1f ms (first load of its panel included)\n", open);
    std::printf("read the table again     %.1f ms CPU, median of %d\n", Median(again), trials);
    if (pdf && !WritePdf(pdf)) std::fprintf(stderr, "cannot write %s\n", pdf);
    if (show > 0) Show(show);
    std::filesystem::remove_all(prefix);
    // The quick run only checks that it still works; the bound holds for full runs.
    bool ok = shown == RUNS_TABLE_LIMIT && (quick || open < 200.0);
    if (!ok) std::fprintf(stderr, "the window took too long or shows the wrong rows\n");
    return ok ? 0 : 1;
}
