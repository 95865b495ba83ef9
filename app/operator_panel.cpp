// The operator settings: read from their file at start-up, changed through their panel (opened
// from the main screen) and saved to the file when the user confirms them.
#include "app/operator.h"

#include "app/panel_ids.h"
#include "platform/userint.h"
#include "vexa/sysinfo.h"

#include <cstdio>

namespace {

// Handle of the loaded settings panel. It stays 0 until the panel is first opened, and a failed
// load leaves a value of 0 or less.
int g_settingsPanel = 0;

// Ties a numeric control of the settings panel to the double it edits. The accessor returns a
// reference into whichever OperatorSettings it is given, so one table serves both filling the
// panel and reading it back.
struct Field {
    int control;
    double& (*value)(OperatorSettings&);
};
// Only the four double fields are in this table; SET_DIALECT is a ring read as an int, so it is
// handled on its own.
const Field kFields[] = {
    {SET_STALE, [](OperatorSettings& s) -> double& { return s.pumps.staleAfterSeconds; }},
    {SET_TOLERANCE, [](OperatorSettings& s) -> double& { return s.pumps.alarmTolerancePercent; }},
    {SET_HOLD, [](OperatorSettings& s) -> double& { return s.pumps.alarmHoldSeconds; }},
    {SET_SPAN, [](OperatorSettings& s) -> double& { return s.chartSpanMinutes; }},
};

// Loads the panel on first use; after a failed load the next call tries to load it again.
int SettingsPanel() {
    if (g_settingsPanel <= 0) g_settingsPanel = LoadPanel(0, PanelFilePath, PANEL_SETTINGS);
    return g_settingsPanel;
}

} // namespace

void Fun_OperatorSettingsPath(char path[300]) {
    std::snprintf(path, 300, "%s\\%s", DataDir, KTR218_OPERATOR_FILE_NAME);
}

// The result of the read is not checked, so s is applied as the read left it. If a value is out of
// range, the apply leaves the settings as they were.
void Fun_ReadOperatorSettings(void) {
    char path[300];
    Fun_OperatorSettingsPath(path);
    OperatorSettings s;
    Pumps_ReadOperatorSettings(path, &s);
    Fun_ApplyOperatorSettings(s);
}

// Never loads the panel, unlike SettingsPanel.
int Fun_OperatorSettingsPanel(void) {
    return g_settingsPanel;
}

// Each time the panel opens, it is filled from the settings in force, so values typed earlier and
// then cancelled are not kept.
int CbkFun_OperatorSettings(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int panel = SettingsPanel();
    if (panel <= 0) {
        MessagePopup(KTR218_APP_ERROR_TITLE, "Can not read the graphic of the settings panel.");
        return 0;
    }
    OperatorSettings s = Fun_OperatorSettings();
    for (const Field& f : kFields)
        SetCtrlVal(panel, f.control, f.value(s));
    // Ring index 1 stands for excel-eu; any other dialect shows as 0.
    SetCtrlVal(panel, SET_DIALECT, s.recordLogDialect == RecordLogDialect::ExcelEu ? 1 : 0);
    DisplayPanel(panel);
    return 0;
}

// The settings are put in force at once and saved for the next start.
int ClbkFun_OperatorSettingsOk(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Starts from the settings in force, so any setting without a control on this panel keeps its
    // value.
    OperatorSettings s = Fun_OperatorSettings();
    for (const Field& f : kFields)
        GetCtrlVal(panel, f.control, &f.value(s));
    int dialect = 0;
    GetCtrlVal(panel, SET_DIALECT, &dialect);
    s.recordLogDialect = dialect == 1 ? RecordLogDialect::ExcelEu : RecordLogDialect::Excel;
    // When a value is out of range, the panel stays open with what the user typed, and nothing is
    // written.
    if (Fun_ApplyOperatorSettings(s) != 0) {
        MessagePopup(KTR218_APP_ERROR_TITLE, "The operator settings are out of range.");
        return 0;
    }
    // The new settings are already in force; a failed write below only costs them at the next
    // start.
    HidePanel(panel);
    char path[300];
    Fun_OperatorSettingsPath(path);
    Vexa_CheckIfDirectoryExist(DataDir, 1);
    // Writes what was applied, read back through Fun_OperatorSettings, not the local copy.
    if (Pumps_WriteOperatorSettings(path, Fun_OperatorSettings()) != 0)
        MessagePopup(KTR218_APP_ERROR_TITLE, "Can not write the operator settings file.");
    return 0;
}

// Hides the panel without reading it; the next open refills it from the settings in force.
int ClbkFun_OperatorSettingsCancel(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    HidePanel(panel);
    return 0;
}
