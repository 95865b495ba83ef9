// The program's callbacks and the controls of its panel file.
#include "app/app.h"
#include "app/panel_ids.h"
#include "platform/userint.h"

namespace {

const CallbackEntry kCallbacks[] = {
    {"CbkFun_MainTimer", CbkFun_MainTimer},
    {"CbkFun_Exit", CbkFun_Exit},
    {"CbkFun_List", CbkFun_List},
    {"ClbkFun_TimeSource", ClbkFun_TimeSource},
    {"CbkFun_Hide", CbkFun_Hide},
    {"ClbkFun_PrevScr_PowerOnOff", ClbkFun_PrevScr_PowerOnOff},
    {"ClbkFun_PrevScr_FlowRateSP", ClbkFun_PrevScr_FlowRateSP},
};

const CtrlBinding kMainControls[] = {
    {MAIN_TIMER, "TIMER", CTRL_TIMER},          {MAIN_SERIAL, "SERIAL", CTRL_STRING},
    {MAIN_DEVICELIST, "DEVICELIST", CTRL_LIST}, {MAIN_TIMESOURCE, "TIMESOURCE", CTRL_RING},
    {MAIN_QUIT, "QUIT", CTRL_BUTTON},           {MAIN_LINKSTATE, "LINKSTATE", CTRL_STRING},
};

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
};

template <typename T, int N> constexpr int Count(const T (&)[N]) {
    return N;
}

} // namespace

void Fun_RegisterPanels(void) {
    RegisterCallbacks(kCallbacks, Count(kCallbacks));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_MAIN, kMainControls, Count(kMainControls));
    DeclarePanelControls(KTR218_PANEL_FILE_NAME, PANEL_PREVIEW, kPreviewControls,
                         Count(kPreviewControls));
}
