// The main screen's view of every module at a glance: beside each device-list item, the
// module's flow, set-point, pump, volume, last report and a state word with a mark; the
// acknowledgement of a flow alarm; desktop notifications; and the record log's folder.
#include "app/operator.h"

#include "app/panel_ids.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "platform/winpath.h"
#include "vexa/sysinfo.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kAlarmText = 0xA00000; // dark red on light red, as the list marks an alarm
constexpr int kAlarmBack = 0xFFD6D6;
constexpr int kMutedText = 0x707070;

// The alarm (its wall time) that the operator acknowledged, per slot; 0 when none.
double g_acknowledged[DEVICE_LIST_SIZE] = {};

struct StateLook {
    const char* word;
    int mark;
    int text; // -1: the table's own
    int back;
};

const StateLook kOk = {"OK", CELL_MARK_GOOD, -1, -1};
const StateLook kAlarm = {"ALARM", CELL_MARK_ERROR, kAlarmText, kAlarmBack};
const StateLook kAcknowledged = {"ALARM (ack)", CELL_MARK_ERROR, kAlarmText, -1};
const StateLook kNoReport = {"NO REPORT", CELL_MARK_MUTED, kMutedText, -1};
const StateLook kOff = {"OFF", CELL_MARK_OFF, -1, -1};
const StateLook kNone = {"", CELL_MARK_NONE, -1, -1};

// The station's index of the module in this slot, or -1.
int StationIndex(int slot) {
    if (slot < 0 || slot >= DEVICE_LIST_SIZE || !DeviceList[slot].used) return -1;
    return Fun_Station().indexOf(Fun_SlotIdentity(slot));
}

bool Acknowledged(int slot, int index) {
    const PumpModule& m = Fun_Station().state(index);
    double raised = Fun_Station().module(index).alarmWall;
    return m.alarm && g_acknowledged[slot] != 0 && g_acknowledged[slot] == raised;
}

// An alarm first (the loudest), then silence, then a pump that is off.
const StateLook& LookOf(int slot, int index) {
    const PumpModule& m = Fun_Station().state(index);
    if (m.records == 0) return kNone;
    if (m.alarm) return Acknowledged(slot, index) ? kAcknowledged : kAlarm;
    if (m.stale) return kNoReport;
    return m.pumpOn() ? kOk : kOff;
}

void ClockText(double wall, char text[16]) {
    LocalTimeParts t{};
    GetLocalTimeParts(wall, &t);
    std::snprintf(text, 16, "%02d:%02d:%02d", t.hour, t.minute, t.second);
}

void Cell(int row, int column, const char* format, double value) {
    char text[32] = "";
    if (std::isfinite(value)) std::snprintf(text, sizeof text, format, value);
    SetTableCellVal(MainPanel, MAIN_DEVICESTATE, row, column, text);
}

void ShowLook(int row, const StateLook& look) {
    SetTableCellVal(MainPanel, MAIN_DEVICESTATE, row, STATE_WORD, look.word);
    SetTableCellAttribute(MainPanel, MAIN_DEVICESTATE, row, STATE_WORD, ATTR_CELL_MARK, look.mark);
    SetTableCellAttribute(MainPanel, MAIN_DEVICESTATE, row, STATE_WORD, ATTR_TEXT_COLOR, look.text);
    SetTableCellAttribute(MainPanel, MAIN_DEVICESTATE, row, STATE_WORD, ATTR_TEXT_BGCOLOR,
                          look.back);
}

// The list item of a slot (items carry their slot as value).
int RowOf(int slot) {
    int row = -1;
    GetIndexFromValue(MainPanel, MAIN_DEVICELIST, &row, slot);
    return row;
}

} // namespace

void Fun_ShowModuleState(int slot) {
    const int index = StationIndex(slot);
    const int row = RowOf(slot);
    if (index < 0 || row < 0) return;
    const PumpModule& m = Fun_Station().state(index);
    const StationModule& v = Fun_Station().module(index);
    if (m.records > 0) {
        Cell(row, STATE_FLOW, "%.2f", m.last.flowRate);
        Cell(row, STATE_SETPOINT, "%.2f", m.last.setPoint);
        SetTableCellVal(MainPanel, MAIN_DEVICESTATE, row, STATE_PUMP, m.pumpOn() ? "on" : "off");
        char clock[16];
        ClockText(v.lastWall, clock);
        SetTableCellVal(MainPanel, MAIN_DEVICESTATE, row, STATE_LASTREPORT, clock);
    }
    Cell(row, STATE_VOLUME, "%.3f", m.volumeLitres);
    ShowLook(row, LookOf(slot, index));
}

const char* Fun_ModuleStateWord(int slot) {
    const int index = StationIndex(slot);
    return index < 0 ? "" : LookOf(slot, index).word;
}

void Fun_NotifyModuleEvent(int slot, const PumpEvent& event) {
    const int index = StationIndex(slot);
    if (index < 0) return;
    const StationModule& v = Fun_Station().module(index);
    char clock[16], text[400];
    if (event.kind == PumpEventKind::Stale) {
        ClockText(v.lastWall, clock);
        std::snprintf(text, sizeof text, "%s: no report since %s", v.name.c_str(), clock);
        ShowDesktopNotification(KTR218_PROGRAM_NAME ": no report", text);
    } else if (event.kind == PumpEventKind::AlarmRaised) {
        ClockText(v.alarmWall, clock);
        std::snprintf(text, sizeof text, "%s: flow alarm since %s", v.name.c_str(), clock);
        ShowDesktopNotification(KTR218_PROGRAM_NAME ": flow alarm", text);
    }
}

void Fun_ResetAcknowledgements(void) {
    for (double& a : g_acknowledged)
        a = 0;
}

// The alarm of the module whose item is the list's current one; a later alarm of the same
// module needs its own acknowledgement.
int CbkFun_AcknowledgeAlarm(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int row = -1, slot = -1;
    if (GetCtrlIndex(MainPanel, MAIN_DEVICELIST, &row) < 0 || row < 0) return 0;
    if (GetValueFromIndex(MainPanel, MAIN_DEVICELIST, row, &slot) < 0) return 0;
    const int index = StationIndex(slot);
    if (index < 0 || !Fun_Station().state(index).alarm) return 0;
    g_acknowledged[slot] = Fun_Station().module(index).alarmWall;
    Fun_ShowModuleState(slot);
    return 0;
}

void Fun_ShowLogFolder(void) {
    char host[1024] = "";
    MapWindowsPath(DataDir, host, sizeof host);
    char tip[1100];
    std::snprintf(tip, sizeof tip, "Opens the folder of the record log: %s", host);
    SetCtrlAttribute(MainPanel, MAIN_LOGFOLDER, ATTR_TOOLTIP_TEXT, tip);
}

int CbkFun_OpenLogFolder(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    Fun_Station(); // makes the folder when it is not there yet
    if (OpenFolderInDesktop(DataDir) != 0)
        MessagePopup(KTR218_APP_ERROR_TITLE, "Can not open the folder of the record log.");
    return 0;
}
