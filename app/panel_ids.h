#pragma once
// Controls of the program's panel file KTR218user_G.uir, bound to widget names.

#define KTR218_PANEL_FILE_NAME "KTR218user_G.uir"
enum { PANEL_MAIN = 1, PANEL_PREVIEW = 2, PANEL_SETTINGS = 3 };

enum MainControl {
    MAIN_TIMER = 1,
    MAIN_SERIAL,
    MAIN_DEVICELIST,
    MAIN_TIMESOURCE,
    MAIN_QUIT,
    MAIN_LINKSTATE,    // says when the link was lost and when it came back
    MAIN_LINKCOUNTERS, // exchanges, time-outs, bad replies, retries, last good exchange
    MAIN_SETTINGS,     // opens the operator settings
    MAIN_LOGSTATE,     // says when the record log cannot be written, and when it can again
    MAIN_DEVICESTATE,  // beside the device list: each module's values and state, row by row
    MAIN_ACKNOWLEDGE,  // acknowledges the flow alarm of the selected module
    MAIN_LOGFOLDER,    // opens the record log's folder
};

// Columns of the module states beside the device list.
enum DeviceStateColumn {
    STATE_FLOW = 0,
    STATE_SETPOINT,
    STATE_PUMP,
    STATE_VOLUME,
    STATE_LASTREPORT,
    STATE_WORD, // "OK", "ALARM", "ALARM (ack)", "NO REPORT" or "OFF", with a mark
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
    PREV_ALARM,      // the flow alarm, while it lasts
    PREV_VOLUME,     // sampled volume, litres
    PREV_RUNTIME,    // run time of the pump, H:MM:SS
    PREV_RESET,      // volume and run time back to zero
    PREV_CHART,      // flow and set-point over the last minutes
};

// The operator settings panel.
enum SettingsControl {
    SET_STALE = 1, // seconds without a record: stale
    SET_TOLERANCE, // flow alarm tolerance, percent
    SET_HOLD,      // flow alarm hold time, seconds
    SET_SPAN,      // chart span, minutes
    SET_OK,
    SET_CANCEL,
};
