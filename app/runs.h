#pragma once
// Sampling runs in the program: the run service fed by the polling, the "Runs" window with
// its dialogs, and the run line of each preview screen. The runs themselves (plans, starts,
// ends, the store, the reports) live in pumps/; this file only carries and shows them.
#include "app/app.h"
#include "pumps/poller.h"
#include "pumps/run_service.h"
#include "pumps/station.h"

#include <string>

// ---- the run service (app/runs.cpp) ----
// Forgets the runs (at start-up); the store is closed.
void Fun_ResetRuns(void);
// Opens the run store of the coordinator with this serial number and resumes its runs under
// way; a store that cannot be written is told on the main screen. Once per program.
void Fun_OpenRuns(const char* coordinatorSerial);
// The run service, or nullptr before the coordinator is known.
RunService* Fun_RunService(void);
// What the station made of a record, or of a tick (record 0): the engine hears of it.
void Fun_RunsStationChange(const StationChange& change, int record);
// The link was lost (1) or is back (0).
void Fun_RunsLink(int lost);
// The end of a polling tick: due starts and ends and their commands (between runs after
// every attempt), the tick written to the store, the changes shown.
void Fun_RunsEndTick(const PollBetween& between);
// At quit: what the last tick left is written.
void Fun_CloseRuns(void);
// The name of the module in a used device-list slot, as the station names it.
std::string Fun_SlotModuleName(int slot);
// The store's state, as the main screen shows it ("" while all is well).
const std::string& Fun_RunStoreState(void);

// ---- the "Runs" window (app/runs_window.cpp) ----
enum { RUNS_TABLE_LIMIT = 500 }; // newest runs shown that match the filter
// The window's panel, 0 until it was first opened.
int Fun_RunsPanel(void);
// Reads the runs again into the table, by the filter.
void Fun_RefreshRunsWindow(void);
// The run of a table row, 0 for none.
long long Fun_RunOfRow(int row);
// Updates the rows of runs under way (every tick while the window is shown).
void Fun_UpdateRunsWindow(int changed);
int CbkFun_Runs(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int ClbkFun_Runs_Filter(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
int ClbkFun_Runs_Stop(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
int ClbkFun_Runs_Note(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
int ClbkFun_Runs_Export(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
int ClbkFun_Runs_Close(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);

// ---- the dialogs of the "Runs" window (app/run_dialogs.cpp) ----
// What the user put into the New run dialog.
struct NewRunInput {
    int slot = -1;         // the module's device-list slot, -1 none chosen
    double setPoint = 0;   // ml/s
    int startLater = 0;    // 0 now, 1 at startText
    std::string startText; // local "YYYY-MM-DD HH:MM"
    int endRule = 0;       // 0 duration, 1 target volume, 2 by hand
    double durationMinutes = 0;
    double targetLitres = 0;
};
// Checks the input against the module's set-point range (as its preview screen takes it) and
// the clock. 0 with *plan; -1 with a message for the user.
int Fun_CheckNewRun(const NewRunInput& input, double nowWall, RunPlan* plan, std::string* message);
// "YYYY-MM-DD HH:MM" (seconds optional) in local time to wall-clock seconds. 0; -1 with a
// message (no such time, the hour the clocks skip, the hour they repeat).
int Fun_ParseLocalTime(const std::string& text, double* wall, std::string* message);
int ClbkFun_Runs_New(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int ClbkFun_NewRun_Ok(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
int ClbkFun_NewRun_Cancel(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);
int ClbkFun_NewRun_Choice(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);
int ClbkFun_Runs_Calibrate(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
int ClbkFun_Calibrate_Ok(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int ClbkFun_Calibrate_Close(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
int Fun_NewRunPanel(void);
int Fun_CalibratePanel(void);
