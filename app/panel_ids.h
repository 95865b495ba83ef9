#pragma once
// Controls of the program's panel file KTR218user_G.uir, bound to widget names.

#define KTR218_PANEL_FILE_NAME "KTR218user_G.uir"
enum { PANEL_MAIN = 1, PANEL_PREVIEW = 2 };

enum MainControl {
    MAIN_TIMER = 1,
    MAIN_SERIAL,
    MAIN_DEVICELIST,
    MAIN_TIMESOURCE,
    MAIN_QUIT,
    MAIN_LINKSTATE, // says when the link was lost and when it came back
};

enum PreviewControl {
    PREV_NAME = 1,
    PREV_SHORTCOMMENT,
    PREV_NETADDRESS,
    PREV_POWER,
    PREV_FLOW,
    PREV_FLOW2,
    PREV_FLOW3,
    PREV_SETPOINT,
    PREV_SETPOINT2,
    PREV_SETPOINT3,
    PREV_AUX1,
    PREV_AUX2,
    PREV_LEVEL,
    PREV_HIDE,
    PREV_LASTREPORT, // "no report since HH:MM:SS" while the values are old
};
