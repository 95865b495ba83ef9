#pragma once
// What the operator follows beyond each module's last record, on the program's screens: a
// module silent for too long (stale) and a flow off its set-point (flow alarm), marked in the
// device list and on its preview screen; its sampled volume and run time; a chart of flow and
// set-point; the link's counters on the main screen; and the record log in the data folder.
// The rules live in pumps/ (Station, PumpModel, RecordLog, OperatorSettings), shared with the
// headless monitor; this file only shows them.
#include "app/app.h"
#include "pumps/model.h"
#include "pumps/operator_settings.h"
#include "pumps/station.h"

#include <string>

#define KTR218_OPERATOR_FILE_NAME "KTR218user_operator.kfg"

// Forgets every module and closes the record log; the settings go back to their defaults.
void Fun_ResetOperator(void);
// Reads the operator settings from the data folder (at start-up, after InicjujZmienne).
void Fun_ReadOperatorSettings(void);
// Checks the settings and puts them in force; 0, or -1 (nothing changed) when one is out of
// range. Saving them is the settings panel's business.
int Fun_ApplyOperatorSettings(const OperatorSettings& settings);
const OperatorSettings& Fun_OperatorSettings(void);
const PumpModel& Fun_PumpModel(void);
// Host or Windows path of the operator settings file.
void Fun_OperatorSettingsPath(char path[300]);

// The station behind the screens: every record goes through it (the record service). Its
// record log writes into the data folder.
Station& Fun_Station(void);
// A record of the module in this slot was shown (the record service): what else changed.
void Fun_OperatorRecord(int slot, const StationChange& change);
// The end of a polling tick: stale modules, held alarms, totals, charts, counters, and the
// record log synced to the disk.
void Fun_OperatorTick(void);
// Once the main screen is shown at start-up: the record log's line "program start", and its
// folder shown on the main screen.
void Fun_StartRecordLog(void);
// The host path of the record log's folder, for showing or opening it; "" when no log is
// written.
std::string Fun_RecordLogFolder(void);
// A command sent from this preview screen, and its result, in the record log.
void Fun_LogCommand(int previewPanel, const std::string& command, int result);
// At quit: the record log synced and closed.
void Fun_CloseOperator(void);
// Retries of the polling since start (app/polling.cpp).
long Fun_PollRetries(void);

int CbkFun_OperatorSettings(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
int ClbkFun_OperatorSettingsOk(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
int ClbkFun_OperatorSettingsCancel(int panel, int control, int event, void* callbackData,
                                   int eventData1, int eventData2);
int ClbkFun_PrevScr_ResetTotals(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
// The record log's export panel (app/log_export_panel.cpp): "Export log..." on the main
// screen opens it; OK writes the days asked for as one XLSX file.
int CbkFun_ExportLog(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int ClbkFun_ExportLogOk(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
int ClbkFun_ExportLogCancel(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
int Fun_ExportLogPanel(void); // 0 until it was first opened
// The main screen's row of a module beside its list item: values, last report and state.
void Fun_ShowModuleState(int slot);
// The state word of a module as that row shows it.
const char* Fun_ModuleStateWord(int slot);
// A module turned stale or raised its flow alarm: a desktop notification, where there is a
// notification area.
void Fun_NotifyModuleEvent(int slot, const PumpEvent& event);
// Forgets which alarms were acknowledged (with the modules, at start-up).
void Fun_ResetAcknowledgements(void);
// The tool tip of the log-folder button names the folder (once the main screen is loaded).
void Fun_ShowLogFolder(void);
int CbkFun_AcknowledgeAlarm(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
int CbkFun_OpenLogFolder(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);

// The settings panel, 0 until it was first opened.
int Fun_OperatorSettingsPanel(void);
