// The "Runs" window: the coordinator's sampling runs, newest first, filtered by module and
// by the local dates they were created on. Only the newest RUNS_TABLE_LIMIT matching runs
// are read into the table, with "Showing N of M runs" above it; runs under way are shown as
// the engine has them, updated every tick while the window is shown.
#include "app/operator.h"
#include "app/panel_ids.h"
#include "app/runs.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "pumps/run_query.h"
#include "pumps/run_report.h"
#include "vexa/sysinfo.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct RunsWindow {
    int panel = 0;
    std::vector<long long> rows; // run id of each table row
    std::string filterError;
};
RunsWindow g_win;

// "2026-12-16 14:03", "" for a time of 0.
std::string LocalText(double wall) {
    LocalTimeParts t{};
    if (wall <= 0 || GetLocalTimeParts(wall, &t) != 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    return text;
}

std::string Number(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void SetRow(int row, const SamplingRun& run, RunEngine* engine) {
    double runSeconds = run.runSeconds;
    std::string state = Runs_StateName(run.state);
    if (engine && run.active()) {
        runSeconds = engine->elapsed(run, Timer());
        std::string alarm = engine->alarm(run);
        if (!alarm.empty()) state += " (" + alarm + ")";
    }
    CalibrationSummary cal = Calibration_Summarize(run.pre, run.post);
    std::string cells[RUNCOL_COUNT] = {
        run.plan.moduleName.empty() ? RunReport_Serial(run.plan.module) : run.plan.moduleName,
        state,
        LocalText(run.started > 0 ? run.started
                                  : (run.plan.startWall > 0 ? run.plan.startWall : run.created)),
        LocalText(run.plannedEnd()),
        LocalText(run.ended),
        RunReport_Duration(runSeconds),
        Number(run.volumeLitres, "%.3f"),
        std::to_string(run.alarmCount),
        Calibration_VerdictText(cal.verdict),
    };
    if (cal.verdict == CalibrationVerdict::Within || cal.verdict == CalibrationVerdict::Flagged)
        cells[RUNCOL_CALIBRATION] += Number(cal.differencePercent, " (%+.2f %%)");
    for (int column = 0; column < RUNCOL_COUNT; ++column)
        SetTableCellVal(g_win.panel, RUNS_TABLE, row, column, cells[column].c_str());
}

// Local midnight of a "YYYY-MM-DD" date, plus days; false when the text is no date.
bool DateBound(const char* text, int days, double* wall) {
    LocalTimeParts t{};
    char rest = 0;
    if (std::sscanf(text, "%d-%d-%d%c", &t.year, &t.month, &t.day, &rest) != 3) return false;
    if (WallClockFromLocalTime(t, wall) != 0) {
        t.hour = 1; // a zone whose clocks skip midnight that day
        if (WallClockFromLocalTime(t, wall) != 0) return false;
    }
    *wall += days * 86400.0; // a whole day, near enough for a filter
    return true;
}

// The filter of the window's controls; false with g_win.filterError when a date is wrong.
bool ReadFilter(RunFilter* f) {
    RunService* service = Fun_RunService();
    f->coordinator = service ? service->engine().coordinator() : "";
    int slot = -1;
    GetCtrlVal(g_win.panel, RUNS_MODULE, &slot);
    f->module =
        slot >= 0 && slot < DEVICE_LIST_SIZE && DeviceList[slot].used ? Fun_SlotIdentity(slot) : 0;
    char from[32] = "", to[32] = "";
    GetCtrlVal(g_win.panel, RUNS_FROM, from, sizeof from);
    GetCtrlVal(g_win.panel, RUNS_TO, to, sizeof to);
    g_win.filterError.clear();
    if ((from[0] && !DateBound(from, 0, &f->from)) || (to[0] && !DateBound(to, 1, &f->to)))
        g_win.filterError = "Dates as YYYY-MM-DD, e.g. 2026-12-16; ";
    f->limit = RUNS_TABLE_LIMIT;
    return g_win.filterError.empty();
}

bool Matches(const SamplingRun& run, const RunFilter& f) {
    return (f.module == 0 || run.plan.module == f.module) &&
           (f.from == 0 || run.created >= f.from) && (f.to == 0 || run.created < f.to);
}

// The runs to show, newest first, and how many match in all. Runs under way come from the
// engine, which has them fresher than the store; without a store the engine's are all.
std::vector<SamplingRun> ReadRuns(const RunFilter& f, long long* total) {
    std::vector<SamplingRun> runs;
    RunService* service = Fun_RunService();
    *total = 0;
    if (!service) return runs;
    RunStore* store = service->store();
    if (store && store->listRuns(f, &runs) == 0 && RunStore_CountRuns(*store, f, total) == 0) {
        for (SamplingRun& run : runs)
            if (const SamplingRun* live = service->engine().find(run.id)) run = *live;
        return runs;
    }
    runs.clear();
    for (const SamplingRun& run : service->engine().runs())
        if (Matches(run, f)) runs.push_back(run);
    std::reverse(runs.begin(), runs.end());
    *total = static_cast<long long>(runs.size());
    return runs;
}

// The module filter: every module heard, by its name in the device list (modules are never
// removed, so the entries only grow).
void FillModules() {
    int chosen = -1;
    GetCtrlVal(g_win.panel, RUNS_MODULE, &chosen);
    int count = 0;
    GetNumListItems(g_win.panel, RUNS_MODULE, &count);
    if (count == 0) InsertListItem(g_win.panel, RUNS_MODULE, -1, "All modules", -1);
    int index = 1;
    for (int slot = 0; slot < DEVICE_LIST_SIZE; ++slot, ++index) {
        if (!DeviceList[slot].used) break;
        std::string name = Fun_SlotModuleName(slot);
        if (index < count)
            ReplaceListItem(g_win.panel, RUNS_MODULE, index, name.c_str(), slot);
        else
            InsertListItem(g_win.panel, RUNS_MODULE, -1, name.c_str(), slot);
    }
    SetCtrlVal(g_win.panel, RUNS_MODULE, chosen);
}

int WindowPanel() {
    if (g_win.panel <= 0) g_win.panel = LoadPanel(0, PanelFilePath, PANEL_RUNS);
    return g_win.panel;
}

} // namespace

int Fun_RunsPanel(void) {
    return g_win.panel;
}

void Fun_RefreshRunsWindow(void) {
    if (g_win.panel <= 0) return;
    FillModules();
    RunFilter f;
    ReadFilter(&f);
    long long total = 0;
    std::vector<SamplingRun> runs = ReadRuns(f, &total);
    long long chosen = 0;
    int row = -1;
    GetActiveTableRow(g_win.panel, RUNS_TABLE, &row);
    chosen = Fun_RunOfRow(row);
    SetNumTableRows(g_win.panel, RUNS_TABLE, static_cast<int>(runs.size()));
    g_win.rows.clear();
    RunEngine* engine = Fun_RunService() ? &Fun_RunService()->engine() : nullptr;
    for (size_t i = 0; i < runs.size(); ++i) {
        g_win.rows.push_back(runs[i].id);
        SetRow(static_cast<int>(i), runs[i], engine);
    }
    auto again = std::find(g_win.rows.begin(), g_win.rows.end(), chosen);
    SetActiveTableRow(g_win.panel, RUNS_TABLE,
                      again == g_win.rows.end() ? -1
                                                : static_cast<int>(again - g_win.rows.begin()));
    std::string text = g_win.filterError + "Showing " + std::to_string(runs.size()) + " of " +
                       std::to_string(total) + " runs";
    if (!Fun_RunService()) text = "No coordinator yet: its runs are shown once it answers";
    SetCtrlVal(g_win.panel, RUNS_SHOWING, text.c_str());
}

long long Fun_RunOfRow(int row) {
    return row >= 0 && row < static_cast<int>(g_win.rows.size()) ? g_win.rows[row] : 0;
}

void Fun_UpdateRunsWindow(int changed) {
    int visible = 0;
    if (g_win.panel <= 0 || GetPanelAttribute(g_win.panel, ATTR_VISIBLE, &visible) != 0 || !visible)
        return;
    if (changed) return Fun_RefreshRunsWindow();
    RunService* service = Fun_RunService();
    if (!service) return;
    for (size_t row = 0; row < g_win.rows.size(); ++row)
        if (const SamplingRun* run = service->engine().find(g_win.rows[row]))
            SetRow(static_cast<int>(row), *run, &service->engine());
}

int CbkFun_Runs(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (WindowPanel() <= 0) {
        MessagePopup(KTR218_APP_ERROR_TITLE, "Can not read the graphic of the runs window.");
        return 0;
    }
    Fun_RefreshRunsWindow();
    DisplayPanel(g_win.panel);
    return 0;
}

int ClbkFun_Runs_Filter(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) Fun_RefreshRunsWindow();
    return 0;
}

int ClbkFun_Runs_Close(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(panel);
    return 0;
}
