#pragma once
// Controls of the program's panel file KTR218user_G.uir, bound to widget names.

#define KTR218_PANEL_FILE_NAME "KTR218user_G.uir"
enum { PANEL_MAIN = 1, PANEL_PREVIEW = 2, PANEL_SETTINGS = 3, PANEL_EXPORTLOG = 7 };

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
    MAIN_EXPORTLOG,    // opens the record log's export panel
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
    SET_DIALECT, // the record log's CSV dialect: 0 excel, 1 excel-eu
};

// The record log's export panel.
enum ExportLogControl {
    EXP_FROM = 1, // first day, YYYY-MM-DD
    EXP_TO,       // last day
    EXP_FILE,     // the XLSX file to write
    EXP_FOLDER,   // the record log's folder, shown
    EXP_OK,
    EXP_CANCEL,
};
