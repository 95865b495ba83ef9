// The screens of the station (pumps/station.h), which keeps the modules, their names, their
// model and the record log: its changes (stale, reporting, alarm, alarm cleared) mark the device
// list and the preview screen; once per tick the totals, the charts and the link's counters are
// shown; the record log's failures and recoveries are told on the main screen.
#include "app/operator.h"

#include "app/panel_ids.h"
#include "app/runs.h"
#include "orlix/link/counters.h"
#include "orlix/link/frame.h"
#include "orlix/link/result.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "vexa/sysinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kStaleText = 0x808080;   // grey label of a stale module in the device list
constexpr int kAlarmText = 0xA00000;   // dark red label of a module in alarm...
constexpr int kAlarmBack = 0xFFD6D6;   // ...on a light red ground
constexpr int kMaxChartPoints = 20000; // per trace
// Records further apart than this many polling intervals are not joined on the chart: the
// module was silent in between.
constexpr double kChartGapIntervals = 3;

// A module's chart is set up with its first record.
struct OperatorState {
    Station station;
    OperatorSettings settings;
    bool logReady = false; // the log's folder set
    bool prepared[DEVICE_LIST_SIZE] = {};
};
OperatorState g_op;

// HH:MM:SS of a WallClock() time.
void ClockText(double wall, char text[16]) {
    LocalTimeParts t{};
    GetLocalTimeParts(wall, &t);
    std::snprintf(text, 16, "%02d:%02d:%02d", t.hour, t.minute, t.second);
}

void SetUpChart(int panel) {
    char title[64];
    std::snprintf(title, sizeof title, "Flow trend, last %g min (ml/s)",
                  g_op.settings.chartSpanMinutes);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_POINTS_PER_SCREEN, kMaxChartPoints);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_TIME_SPAN, g_op.settings.chartSpanMinutes * 60.0);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_GAP_SECONDS, kChartGapIntervals * PollingInterval);
    SetCtrlAttribute(panel, PREV_CHART, ATTR_LABEL_TEXT, title);
}

// The first record of a slot: its chart.
void Prepare(int slot) {
    SetUpChart(DeviceList[slot].previewPanel);
    SetCtrlAttribute(DeviceList[slot].previewPanel, PREV_ALARM, ATTR_VISIBLE, 0);
    g_op.prepared[slot] = true;
}

void MarkList(int slot, const PumpModule& m, const char* lastClock, const char* alarmClock) {
    char tip[96] = "";
    if (m.stale) std::snprintf(tip, sizeof tip, "no report since %s", lastClock);
    if (m.alarm)
        std::snprintf(tip + std::strlen(tip), sizeof tip - std::strlen(tip),
                      "%sflow alarm since %s", m.stale ? "; " : "", alarmClock);
    int text = m.stale ? kStaleText : m.alarm ? kAlarmText : -1;
    SetListItemAttribute(MainPanel, MAIN_DEVICELIST, slot, ATTR_TEXT_COLOR, text);
    SetListItemAttribute(MainPanel, MAIN_DEVICELIST, slot, ATTR_TEXT_BGCOLOR,
                         m.alarm ? kAlarmBack : -1);
    SetListItemAttribute(MainPanel, MAIN_DEVICELIST, slot, ATTR_TOOLTIP_TEXT, tip);
}

// The marks of a module after a change of its state: in the list and on its preview screen.
void ShowMarks(int slot, const PumpModule& m) {
    const StationModule& v = g_op.station.module(slot);
    char lastClock[16], alarmClock[16];
    ClockText(v.lastWall, lastClock);
    ClockText(v.alarmWall, alarmClock);
    MarkList(slot, m, lastClock, alarmClock);
    int panel = DeviceList[slot].previewPanel;
    char text[128] = "";
    if (m.stale) std::snprintf(text, sizeof text, "no report since %s", lastClock);
    SetCtrlVal(panel, PREV_LASTREPORT, text);
    text[0] = '\0';
    if (m.alarm)
        std::snprintf(text, sizeof text, "Flow alarm since %s: more than %g %% off the set-point",
                      alarmClock, g_op.settings.pumps.alarmTolerancePercent);
    SetCtrlVal(panel, PREV_ALARM, text);
    SetCtrlAttribute(panel, PREV_ALARM, ATTR_VISIBLE, m.alarm ? 1 : 0);
}

// The station's changes of state mark the device list and the preview screen; a change of the
// record log's health is told on the main screen.
void ShowChanges(const StationChange& c) {
    for (const PumpEvent& e : c.events) {
        int slot = g_op.station.indexOf(e.identity);
        if (slot < 0 || slot >= DEVICE_LIST_SIZE || !DeviceList[slot].used) continue;
        ShowMarks(slot, g_op.station.state(slot));
        Fun_ShowModuleState(slot);
        Fun_NotifyModuleEvent(slot, e);
    }
    if (c.log != RecordLogNews::None)
        SetCtrlVal(MainPanel, MAIN_LOGSTATE,
                   RecordLog_HealthText(g_op.station.logHealth()).c_str());
}

void ShowTotals(int slot, const PumpModule& m) {
    int panel = DeviceList[slot].previewPanel;
    SetCtrlVal(panel, PREV_VOLUME, m.volumeLitres);
    long s = std::lround(m.runSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    SetCtrlVal(panel, PREV_RUNTIME, text);
}

double Finite(float v) {
    return std::isfinite(v) ? v : 0.0;
}

// A point for each record, at the time it came: a silent module's line breaks off.
void PlotRecord(int slot, const PumpModule& m, double wall) {
    double values[2] = {Finite(m.last.flowRate), Finite(m.last.setPoint)};
    PlotStripChartAt(DeviceList[slot].previewPanel, PREV_CHART, wall, values, 2);
}

void ShowLinkCounters() {
    const OrlixLinkCounters* c = Orlix_LicznikiLacza();
    char last[32] = "none yet";
    if (c->lastGoodExchange >= 0) ClockText(WallClock() - (Timer() - c->lastGoodExchange), last);
    char text[200];
    std::snprintf(text, sizeof text,
                  "Exchanges %ld, time-outs %ld, bad replies %ld, link errors %ld, retries %ld\n"
                  "Last good exchange %s",
                  c->exchanges, c->timeouts, c->badReplies, c->linkErrors, Fun_PollRetries(), last);
    SetCtrlVal(MainPanel, MAIN_LINKCOUNTERS, text);
}

} // namespace

Station& Fun_Station(void) {
    if (!g_op.logReady) {
        Vexa_CheckIfDirectoryExist(DataDir, 1);
        g_op.station.setLogDirectory(DataDir);
        g_op.logReady = true;
    }
    return g_op.station;
}

void Fun_ResetOperator(void) {
    g_op.station.clear();
    g_op.settings = OperatorSettings{};
    g_op.station.setSettings(g_op.settings.pumps);
    g_op.station.setLogDialect(g_op.settings.recordLogDialect);
    g_op.station.setLogDirectory("");
    g_op.logReady = false;
    for (bool& p : g_op.prepared)
        p = false;
    Fun_ResetAcknowledgements();
    Orlix_ZerujLicznikiLacza();
}

int Fun_ApplyOperatorSettings(const OperatorSettings& settings) {
    if (Pumps_CheckOperatorSettings(settings, &g_op.settings) != 0) return -1;
    g_op.station.setSettings(g_op.settings.pumps);
    g_op.station.setLogDialect(g_op.settings.recordLogDialect);
    for (int slot = 0; slot < DEVICE_LIST_SIZE; ++slot)
        if (DeviceList[slot].used && g_op.prepared[slot]) SetUpChart(DeviceList[slot].previewPanel);
    return 0;
}

const OperatorSettings& Fun_OperatorSettings(void) {
    return g_op.settings;
}

const PumpModel& Fun_PumpModel(void) {
    return g_op.station.model();
}

void Fun_OperatorRecord(int slot, const StationChange& change) {
    if (slot < 0 || slot >= DEVICE_LIST_SIZE) return;
    if (!g_op.prepared[slot]) Prepare(slot);
    if (change.index >= 0) PlotRecord(slot, g_op.station.state(change.index), WallClock());
    // The status table shows the module's values once per tick (Fun_OperatorTick), and at
    // once when its state changes.
    ShowChanges(change);
}

void Fun_OperatorTick(void) {
    const double wall = WallClock();
    const StationChange& change = Fun_Station().tick(Timer(), wall);
    ShowChanges(change);
    Fun_RunsStationChange(change, 0);
    for (int slot = 0; slot < DEVICE_LIST_SIZE && slot < g_op.station.count(); ++slot) {
        if (!DeviceList[slot].used || !g_op.prepared[slot]) continue;
        ShowTotals(slot, g_op.station.state(slot));
        SetCtrlAttribute(DeviceList[slot].previewPanel, PREV_CHART, ATTR_CHART_NOW, wall);
        Fun_ShowModuleState(slot);
    }
    ShowLinkCounters();
}

void Fun_StartRecordLog(void) {
    Station& station = Fun_Station();
    station.logNote(RecordLogNote::ProgramStart, -1,
                    std::string(KTR218_PROGRAM_NAME) + " " + KTR218_VERSION, WallClock());
    const std::string folder = station.logFolder();
    const std::string tip = "Record log (" +
                            std::string(RecordLog_DialectName(station.logDialect())) + ") in " +
                            folder;
    SetCtrlAttribute(MainPanel, MAIN_LOGSTATE, ATTR_TOOLTIP_TEXT, tip.c_str());
    SetCtrlVal(MainPanel, MAIN_LOGSTATE, ("Record log: " + folder).c_str());
}

std::string Fun_RecordLogFolder(void) {
    return Fun_Station().logFolder();
}

void Fun_LogCommand(int previewPanel, const std::string& command, int result) {
    const int slot = Fun_SlotOfPanel(previewPanel);
    if (slot < 0) return;
    bool status = result != 0 && Orlix_WynikJestStatusem(result);
    std::string text = status ? "instrument status " + std::to_string(result)
                              : Orlix_TekstWyniku(ORLIX_CODE_RESULT, result);
    Station& station = Fun_Station();
    station.logCommand(station.indexOf(Fun_SlotIdentity(slot)), command, text, WallClock());
}

void Fun_CloseOperator(void) {
    g_op.station.closeLog();
}

// The totals of a sampling run are gone once reset: the operator confirms it first.
int ClbkFun_PrevScr_ResetTotals(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int slot = Fun_SlotOfPanel(panel);
    const int index = slot < 0 ? -1 : g_op.station.indexOf(Fun_SlotIdentity(slot));
    if (index < 0) return 0;
    char question[400];
    std::snprintf(question, sizeof question,
                  "Set the sampled volume and run time of %s back to zero?",
                  g_op.station.module(index).name.c_str());
    if (GenericMessagePopup("Reset", question, "Reset", "Cancel", nullptr, 1, 2) != 1) return 0;
    g_op.station.resetTotals(index, WallClock());
    ShowTotals(slot, g_op.station.state(index));
    Fun_ShowModuleState(slot);
    return 0;
}
