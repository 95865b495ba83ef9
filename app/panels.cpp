// The program's callbacks and the controls of its panel file.
#include "app/app.h"
#include "app/operator.h"
#include "app/panel_ids.h"
#include "app/runs.h"
#include "platform/userint.h"

namespace {

// Each entry pairs a callback's name with its function. Every string here is exactly the
// function's own name, including the differing Cbk and Clbk prefixes, so whoever adds a callback
// must register the same spelling.
const CallbackEntry kCallbacks[] = {
    {"CbkFun_MainTimer", CbkFun_MainTimer},
    {"CbkFun_Exit", CbkFun_Exit},
    {"CbkFun_List", CbkFun_List},
    {"ClbkFun_TimeSource", ClbkFun_TimeSource},
    {"CbkFun_Hide", CbkFun_Hide},
    {"ClbkFun_PrevScr_PowerOnOff", ClbkFun_PrevScr_PowerOnOff},
    {"ClbkFun_PrevScr_FlowRateSP", ClbkFun_PrevScr_FlowRateSP},
    {"CbkFun_OperatorSettings", CbkFun_OperatorSettings},
    {"ClbkFun_OperatorSettingsOk", ClbkFun_OperatorSettingsOk},
    {"ClbkFun_OperatorSettingsCancel", ClbkFun_OperatorSettingsCancel},
    {"ClbkFun_PrevScr_ResetTotals", ClbkFun_PrevScr_ResetTotals},
    {"CbkFun_ExportLog", CbkFun_ExportLog},
    {"ClbkFun_ExportLogOk", ClbkFun_ExportLogOk},
    {"ClbkFun_ExportLogCancel", ClbkFun_ExportLogCancel},
    {"CbkFun_AcknowledgeAlarm", CbkFun_AcknowledgeAlarm},
    {"CbkFun_OpenLogFolder", CbkFun_OpenLogFolder},
    {"CbkFun_Runs", CbkFun_Runs},
    {"ClbkFun_Runs_Filter", ClbkFun_Runs_Filter},
    {"ClbkFun_Runs_New", ClbkFun_Runs_New},
    {"ClbkFun_Runs_Stop", ClbkFun_Runs_Stop},
    {"ClbkFun_Runs_Calibrate", ClbkFun_Runs_Calibrate},
    {"ClbkFun_Runs_Note", ClbkFun_Runs_Note},
    {"ClbkFun_Runs_Export", ClbkFun_Runs_Export},
    {"ClbkFun_Runs_Close", ClbkFun_Runs_Close},
    {"ClbkFun_NewRun_Ok", ClbkFun_NewRun_Ok},
    {"ClbkFun_NewRun_Cancel", ClbkFun_NewRun_Cancel},
    {"ClbkFun_NewRun_Choice", ClbkFun_NewRun_Choice},
    {"ClbkFun_Calibrate_Ok", ClbkFun_Calibrate_Ok},
    {"ClbkFun_Calibrate_Close", ClbkFun_Calibrate_Close},
};

// Binds each MainControl id to its widget name in KTR218user_G.uir and to the widget's kind. This
// table, like each one below, lists every value of its panel's enumeration in panel_ids.h exactly
// once: 15 here, 23 for the preview screen, 7 for settings, 6 for export, 11 for runs, 9 for a new
// run and 7 for calibration. A control added to an enumeration needs a row here too.
const CtrlBinding kMainControls[] = {
    {MAIN_TIMER, "TIMER", CTRL_TIMER},
    {MAIN_SERIAL, "SERIAL", CTRL_STRING},
    {MAIN_DEVICELIST, "DEVICELIST", CTRL_LIST},
    {MAIN_TIMESOURCE, "TIMESOURCE", CTRL_RING},
    {MAIN_QUIT, "QUIT", CTRL_BUTTON},
    {MAIN_LINKSTATE, "LINKSTATE", CTRL_STRING},
    {MAIN_LINKCOUNTERS, "LINKCOUNTERS", CTRL_STRING},
    {MAIN_SETTINGS, "SETTINGS", CTRL_BUTTON},
    {MAIN_LOGSTATE, "LOGSTATE", CTRL_STRING},
    {MAIN_EXPORTLOG, "EXPORTLOG", CTRL_BUTTON},
    {MAIN_DEVICESTATE, "DEVICESTATE", CTRL_TABLE},
    {MAIN_ACKNOWLEDGE, "ACKNOWLEDGE", CTRL_BUTTON},
    {MAIN_LOGFOLDER, "LOGFOLDER", CTRL_BUTTON},
    {MAIN_RUNS, "RUNS", CTRL_BUTTON},
    {MAIN_RUNSTATE, "RUNSTATE", CTRL_STRING},
};

// PREV_RUNGROUP is bound as CTRL_ANY under the mixed-case name "runGroup", while every other entry
// uses a specific kind and an upper-case name.
const CtrlBinding kPreviewControls[] = {
    {PREV_NAME, "NAME", CTRL_STRING},
    {PREV_SHORTCOMMENT, "SHORTCOMMENT", CTRL_STRING},
    {PREV_NETADDRESS, "NETADDRESS", CTRL_INDICATOR},
    {PREV_POWER, "POWER", CTRL_TOGGLE},
    {PREV_FLOW, "FLOW", CTRL_INDICATOR},
    {PREV_FLOW2, "FLOW2", CTRL_INDICATOR},
    {PREV_FLOW3, "FLOW3", CTRL_INDICATOR},
    {PREV_SETPOINT, "SETPOINT", CTRL_NUMERIC},
    {PREV_SETPOINT2, "SETPOINT2", CTRL_INDICATOR},
    {PREV_SETPOINT3, "SETPOINT3", CTRL_INDICATOR},
    {PREV_AUX1, "AUX1", CTRL_INDICATOR},
    {PREV_AUX2, "AUX2", CTRL_INDICATOR},
    {PREV_LEVEL, "LEVEL", CTRL_INDICATOR},
    {PREV_HIDE, "HIDE", CTRL_BUTTON},
    {PREV_LASTREPORT, "LASTREPORT", CTRL_STRING},
    {PREV_ALARM, "ALARM", CTRL_STRING},
    {PREV_VOLUME, "VOLUME", CTRL_INDICATOR},
    {PREV_RUNTIME, "RUNTIME", CTRL_STRING},
    {PREV_RESET, "RESET", CTRL_BUTTON},
    {PREV_CHART, "CHART", CTRL_STRIPCHART},
    {PREV_RUNGROUP, "runGroup", CTRL_ANY},
    {PREV_RUNLINE, "RUNLINE", CTRL_STRING},
    {PREV_RUNPROGRESS, "RUNPROGRESS", CTRL_INDICATOR},
};

// The four numerics are read as doubles through kFields in operator_panel.cpp. The DIALECT ring is
// read as an int, where 1 means excel-eu.
const CtrlBinding kSettingsControls[] = {
    {SET_STALE, "STALE", CTRL_NUMERIC},  {SET_TOLERANCE, "TOLERANCE", CTRL_NUMERIC},
    {SET_HOLD, "HOLD", CTRL_NUMERIC},    {SET_SPAN, "SPAN", CTRL_NUMERIC},
    {SET_OK, "OK", CTRL_BUTTON},         {SET_CANCEL, "CANCEL", CTRL_BUTTON},
    {SET_DIALECT, "DIALECT", CTRL_RING},
};

// Names such as "OK", "CANCEL", "FROM" and "TO" recur across the tables; each table is declared
// with its own panel id in Fun_RegisterPanels.
const CtrlBinding kExportControls[] = {
    {EXP_FROM, "FROM", CTRL_STRING}, {EXP_TO, "TO", CTRL_STRING},
    {EXP_FILE, "FILE", CTRL_STRING}, {EXP_FOLDER, "FOLDER", CTRL_STRING},
    {EXP_OK, "OK", CTRL_BUTTON},     {EXP_CANCEL, "CANCEL", CTRL_BUTTON},
};

// RUNS_FROM and RUNS_TO are strings holding local dates (YYYY-MM-DD), and RUNS_MODULE is a ring
// for the module filter.
const CtrlBinding kRunsControls[] = {
    {RUNS_TABLE, "TABLE", CTRL_TABLE},      {RUNS_MODULE, "MODULE", CTRL_RING},
    {RUNS_FROM, "FROM", CTRL_STRING},       {RUNS_TO, "TO", CTRL_STRING},
    {RUNS_SHOWING, "SHOWING", CTRL_STRING}, {RUNS_NEW, "NEW", CTRL_BUTTON},
    {RUNS_STOP, "STOP", CTRL_BUTTON},       {RUNS_CALIBRATE, "CALIBRATE", CTRL_BUTTON},
    {RUNS_NOTE, "NOTE", CTRL_BUTTON},       {RUNS_EXPORT, "EXPORT", CTRL_BUTTON},
    {RUNS_CLOSE, "CLOSE", CTRL_BUTTON},
};

// NEW_STARTMODE and NEW_ENDRULE are rings whose indexes select the start and end rules listed in
// NewRunControl.
const CtrlBinding kNewRunControls[] = {
    {NEW_MODULE, "MODULE", CTRL_RING},       {NEW_SETPOINT, "SETPOINT", CTRL_NUMERIC},
    {NEW_STARTMODE, "STARTMODE", CTRL_RING}, {NEW_STARTAT, "STARTAT", CTRL_STRING},
    {NEW_ENDRULE, "ENDRULE", CTRL_RING},     {NEW_DURATION, "DURATION", CTRL_NUMERIC},
    {NEW_VOLUME, "VOLUME", CTRL_NUMERIC},    {NEW_OK, "OK", CTRL_BUTTON},
    {NEW_CANCEL, "CANCEL", CTRL_BUTTON},
};

// CAL_RUN is a string naming the run, and CAL_RESULT is a string that shows both readings and the
// verdict.
const CtrlBinding kCalibrateControls[] = {
    {CAL_RUN, "RUN", CTRL_STRING},       {CAL_PHASE, "PHASE", CTRL_RING},
    {CAL_FLOW, "FLOW", CTRL_NUMERIC},    {CAL_METER, "METER", CTRL_STRING},
    {CAL_RESULT, "RESULT", CTRL_STRING}, {CAL_OK, "OK", CTRL_BUTTON},
    {CAL_CLOSE, "CLOSE", CTRL_BUTTON},
};

// The element count is deduced from the array's type at compile time, so a table can grow without
// a count to update. Passing a pointer instead of an array does not compile.
template <typename T, int N> constexpr int Count(const T (&)[N]) {
    return N;
}

} // namespace

// Registers the callbacks first, then declares the controls of all seven PANEL_ ids, each from the
// same panel file.
void Fun_RegisterPanels(void) {
    RegisterCallbacks(kCallbacks, Count(kCallbacks));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_MAIN, kMainControls, Count(kMainControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_PREVIEW, kPreviewControls,
                         Count(kPreviewControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_SETTINGS, kSettingsControls,
                         Count(kSettingsControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_EXPORTLOG, kExportControls,
                         Count(kExportControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_RUNS, kRunsControls, Count(kRunsControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_NEWRUN, kNewRunControls,
                         Count(kNewRunControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_CALIBRATE, kCalibrateControls,
                         Count(kCalibrateControls));
}
