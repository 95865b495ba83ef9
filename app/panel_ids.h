#pragma once
// Controls of the program's panel file KTR218user_G.uir, bound to widget names.

#define KTR218_PANEL_FILE_NAME "KTR218user_G.uir"
enum {
    PANEL_MAIN = 1,
    PANEL_PREVIEW = 2,
    PANEL_SETTINGS = 3,
    PANEL_RUNS = 4,
    PANEL_NEWRUN = 5,
    PANEL_CALIBRATE = 6,
    PANEL_EXPORTLOG = 7,
};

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
    MAIN_DEVICESTATE,  // beside the device list: each module's values and state, row by row
    MAIN_ACKNOWLEDGE,  // acknowledges the flow alarm of the selected module
    MAIN_LOGFOLDER,    // opens the record log's folder
    MAIN_RUNS,         // opens the "Runs" window
    MAIN_RUNSTATE,     // says when the run store cannot be written, and when it can again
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
    PREV_RUNGROUP,   // shown while the module has a sampling run not yet ended
    PREV_RUNLINE,    // the run: state, elapsed, remaining
    PREV_RUNPROGRESS,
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

// The "Runs" window.
enum RunsControl {
    RUNS_TABLE = 1,
    RUNS_MODULE, // filter: every module, or one
    RUNS_FROM,   // filter: created on or after this local date (YYYY-MM-DD), empty: any
    RUNS_TO,     // ... and on or before this one
    RUNS_SHOWING,
    RUNS_NEW,
    RUNS_STOP,
    RUNS_CALIBRATE,
    RUNS_NOTE,
    RUNS_EXPORT,
    RUNS_CLOSE,
};

// Columns of the runs table.
enum RunsColumn {
    RUNCOL_MODULE,
    RUNCOL_STATE,
    RUNCOL_START,
    RUNCOL_PLANNEDEND,
    RUNCOL_END,
    RUNCOL_RUNTIME,
    RUNCOL_VOLUME,
    RUNCOL_ALARMS,
    RUNCOL_CALIBRATION,
    RUNCOL_COUNT,
};

// The New run dialog.
enum NewRunControl {
    NEW_MODULE = 1,
    NEW_SETPOINT,
    NEW_STARTMODE, // 0 now, 1 at NEW_STARTAT
    NEW_STARTAT,   // local "YYYY-MM-DD HH:MM"
    NEW_ENDRULE,   // 0 duration, 1 target volume, 2 by hand
    NEW_DURATION,  // minutes
    NEW_VOLUME,    // litres
    NEW_OK,
    NEW_CANCEL,
};

// The calibration dialog.
enum CalibrateControl {
    CAL_RUN = 1, // which run
    CAL_PHASE,   // 0 before the run, 1 after it
    CAL_FLOW,    // ml/s on the reference meter
    CAL_METER,   // the meter's name or serial number
    CAL_RESULT,  // both readings, their difference and the verdict
    CAL_OK,
    CAL_CLOSE,
};
