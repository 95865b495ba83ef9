// The dialogs of the "Runs" window: a new run, stopping one, its calibration readings, a note
// and the export of its report. Every dialog answers Enter as OK and Esc as Cancel (the panel
// file gives its buttons those keys).
#include "app/operator.h"
#include "app/panel_ids.h"
#include "app/runs.h"
#include "platform/report_pdf.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "pumps/run_report.h"
#include "vexa/sysinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Dialog panel handles, loaded on first use by Panel and reused afterwards; 0 until then.
int g_newRunPanel = 0;
int g_calibratePanel = 0;
// The run the calibration dialog was last opened for. ClbkFun_Calibrate_Ok records readings
// against this id, so ClbkFun_Runs_Calibrate sets it before it displays the panel.
long long g_calibrateRun = 0;

// A handle at or below 0, including the result of a failed load, makes the next call try LoadPanel
// again.
int Panel(int* handle, int resource) {
    if (*handle <= 0) *handle = LoadPanel(0, PanelFilePath, resource);
    return *handle;
}

void Refused(const std::string& text) {
    MessagePopup(KTR218_APP_ERROR_TITLE, text.c_str());
}

// The run of the row chosen in the table, or 0 with a message.
long long ChosenRun() {
    // When no row is active the row stays -1, and Fun_RunOfRow returns 0 for any row outside the
    // table, so the user is asked to choose.
    int row = -1;
    GetActiveTableRow(Fun_RunsPanel(), RUNS_TABLE, &row);
    long long id = Fun_RunOfRow(row);
    if (id == 0) Refused("Choose a run in the table first.");
    return id;
}

// A run as the engine has it (under way) or as the store keeps it.
bool FindRun(long long id, SamplingRun* run) {
    RunService* service = Fun_RunService();
    if (!service) return false;
    // The engine's copy is taken first because it is fresher than the store's. The comma
    // expression copies the run and then yields true.
    if (const SamplingRun* live = service->engine().find(id)) return *run = *live, true;
    // The store is used only when the engine does not hold the run. The result is false without a
    // store or when loadRun returns nonzero.
    return service->store() && service->store()->loadRun(id, run) == 0;
}

std::string RunName(const SamplingRun& run) {
    // A run without a module name is shown by the serial text of its module identity.
    return run.plan.moduleName.empty() ? RunReport_Serial(run.plan.module) : run.plan.moduleName;
}

// The set-point range of the module's preview screen: above its least value, up to its most.
bool SetPointInRange(int slot, double value, std::string* message) {
    double lowest = 0, highest = 0;
    int panel = DeviceList[slot].previewPanel;
    // The bounds come from the module's preview screen set-point control. For example, with a
    // minimum of 0 and a maximum of 5, a set-point of 0 is refused, 5 is accepted, and NaN fails
    // isfinite.
    GetCtrlAttribute(panel, PREV_SETPOINT, ATTR_MIN_VALUE, &lowest);
    GetCtrlAttribute(panel, PREV_SETPOINT, ATTR_MAX_VALUE, &highest);
    if (std::isfinite(value) && value > lowest && value <= highest) return true;
    char text[128];
    std::snprintf(text, sizeof text, "The set-point must be above %g and at most %g ml/s.", lowest,
                  highest);
    *message = text;
    return false;
}

// The end the user chose, into the plan.
bool ReadEnd(const NewRunInput& in, RunPlan* plan, std::string* message) {
    switch (in.endRule) {
    case 0:
        plan->endRule = RunEndRule::Duration;
        // Minutes become seconds: 0.02 min gives 1.2 s and passes, while 0.01 min gives 0.6 s and
        // is refused.
        plan->durationSeconds = in.durationMinutes * 60.0;
        if (std::isfinite(plan->durationSeconds) && plan->durationSeconds >= 1) return true;
        *message = "The duration must be at least 1 s (0.02 min).";
        return false;
    case 1:
        plan->endRule = RunEndRule::Volume;
        plan->targetLitres = in.targetLitres;
        if (std::isfinite(in.targetLitres) && in.targetLitres > 0) return true;
        *message = "The target volume must be above 0 l.";
        return false;
    default:
        // Any rule value other than 0 and 1 ends the run by hand and needs no further check.
        plan->endRule = RunEndRule::Manual;
        return true;
    }
}

NewRunInput ReadNewRun(int panel) {
    NewRunInput in;
    // The list item's value is the device-list slot, as FillNewRunModules stores it.
    GetCtrlVal(panel, NEW_MODULE, &in.slot);
    GetCtrlVal(panel, NEW_SETPOINT, &in.setPoint);
    GetCtrlVal(panel, NEW_STARTMODE, &in.startLater);
    char text[64] = "";
    // The field is read into 64 bytes, so at most 63 characters of it reach startText.
    GetCtrlVal(panel, NEW_STARTAT, text, sizeof text);
    in.startText = text;
    GetCtrlVal(panel, NEW_ENDRULE, &in.endRule);
    GetCtrlVal(panel, NEW_DURATION, &in.durationMinutes);
    GetCtrlVal(panel, NEW_VOLUME, &in.targetLitres);
    return in;
}

// The start time field is used only for a later start, the duration and the volume only for
// their end.
void DimChoices(int panel) {
    SetCtrlAttribute(panel, NEW_STARTAT, ATTR_DIMMED, CtrlValue<int>(panel, NEW_STARTMODE) != 1);
    int rule = CtrlValue<int>(panel, NEW_ENDRULE);
    SetCtrlAttribute(panel, NEW_DURATION, ATTR_DIMMED, rule != 0);
    SetCtrlAttribute(panel, NEW_VOLUME, ATTR_DIMMED, rule != 1);
}

void FillNewRunModules(int panel) {
    int count = 0;
    GetNumListItems(panel, NEW_MODULE, &count);
    int index = 0;
    // The loop stops at the first unused slot. Existing items are overwritten by index, and
    // further ones are appended with their slot as the item value.
    for (int slot = 0; slot < DEVICE_LIST_SIZE && DeviceList[slot].used; ++slot, ++index) {
        std::string name = Fun_SlotModuleName(slot);
        if (index < count)
            ReplaceListItem(panel, NEW_MODULE, index, name.c_str(), slot);
        else
            InsertListItem(panel, NEW_MODULE, -1, name.c_str(), slot);
    }
}

std::string ReadingText(const char* phase, const Calibration& c) {
    // A reading that is not present is shown as a dash after its label.
    if (!c.present) return std::string(phase) + " -";
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3f ml/s", phase, c.flow);
    return text;
}

// Both readings of the run, and once both exist their difference and verdict.
void ShowCalibration(int panel, const SamplingRun& run) {
    std::string text = ReadingText("Before:", run.pre) + ",  " + ReadingText("after:", run.post);
    CalibrationSummary s = Calibration_Summarize(run.pre, run.post);
    char tail[96] = "";
    // A difference exists only for the Within and Flagged verdicts. Every other verdict shows only
    // its text.
    if (s.verdict == CalibrationVerdict::Within || s.verdict == CalibrationVerdict::Flagged)
        std::snprintf(tail, sizeof tail, "\nDifference %+.2f %%: %s", s.differencePercent,
                      Calibration_VerdictText(s.verdict));
    else
        std::snprintf(tail, sizeof tail, "\n%s", Calibration_VerdictText(s.verdict));
    SetCtrlVal(panel, CAL_RESULT, (text + tail).c_str());
}

// The chosen path without a ".csv" or ".pdf" of its own; both files are written beside it.
std::string ReportBase(std::string path) {
    // The suffix check is exact in case, so "report.pdf" gives "report", while "report.Pdf" is
    // kept whole and both extensions are appended to it. A path that is only ".pdf" is also kept,
    // because of the size test.
    for (const char* ext : {".csv", ".pdf", ".CSV", ".PDF"}) {
        size_t n = std::strlen(ext);
        if (path.size() > n && path.compare(path.size() - n, n, ext) == 0)
            return path.substr(0, path.size() - n);
    }
    return path;
}

int WriteText(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte, with no line-end translation.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write. Success needs both a full write and a
    // successful close.
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

int LoadReport(long long id, RunReport* report) {
    RunService* service = Fun_RunService();
    // With a store, the report comes only from the store and the engine is not consulted.
    if (service && service->store()) return RunReport_Load(*service->store(), id, report);
    SamplingRun run;
    if (!FindRun(id, &run)) return 1;
    *report = RunReport_Make(run, {}, {});
    return 0;
}

} // namespace

int Fun_ParseLocalTime(const std::string& text, double* wall, std::string* message) {
    LocalTimeParts t{};
    char rest = 0;
    // A count of 5 means no seconds were given and 6 means they were. A trailing character such as
    // in "2026-12-16 14:30 x" makes the count 7, which is refused, as is any count below 5.
    int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d %c", &t.year, &t.month, &t.day, &t.hour,
                        &t.minute, &t.second, &rest);
    if (n != 5 && n != 6) {
        *message = "Give the start as YYYY-MM-DD HH:MM, e.g. 2026-12-16 14:30.";
        return -1;
    }
    // The conversion's result selects the message. Any nonzero code other than the two named ones
    // counts as an invalid date.
    switch (WallClockFromLocalTime(t, wall)) {
    case 0:
        return 0;
    case LOCAL_TIME_SKIPPED:
        *message = "The start " + text +
                   " does not exist: the clocks jump over it. Choose "
                   "another time.";
        return -1;
    case LOCAL_TIME_AMBIGUOUS:
        *message = "The start " + text +
                   " happens twice: the clocks go back over it. Choose a "
                   "time outside that hour.";
        return -1;
    default:
        *message = "The start " + text + " is no valid date and time.";
        return -1;
    }
}

int Fun_CheckNewRun(const NewRunInput& in, double nowWall, RunPlan* plan, std::string* message) {
    // The slot must be inside the list and in use before its preview screen is read for the
    // set-point range.
    if (in.slot < 0 || in.slot >= DEVICE_LIST_SIZE || !DeviceList[in.slot].used) {
        *message = "Choose the module of the run.";
        return -1;
    }
    // SetPointInRange writes the message itself.
    if (!SetPointInRange(in.slot, in.setPoint, message)) return -1;
    RunPlan p;
    p.module = Fun_SlotIdentity(in.slot);
    p.moduleName = Fun_SlotModuleName(in.slot);
    p.setPoint = in.setPoint;
    // For an immediate start, startWall keeps the plan's default value.
    if (in.startLater) {
        if (Fun_ParseLocalTime(in.startText, &p.startWall, message) != 0) return -1;
        // A minute of slack applies: a start 30 s before now passes, while one 90 s before now is
        // refused.
        if (p.startWall < nowWall - 60) {
            *message = "The start " + in.startText + " is in the past.";
            return -1;
        }
    }
    if (!ReadEnd(in, &p, message)) return -1;
    std::string reason;
    // Runs_CheckPlan has the last word, and its reason is wrapped into the message for the user.
    if (Runs_CheckPlan(p, nowWall, &reason) != 0) {
        *message = "The run cannot be planned: " + reason + ".";
        return -1;
    }
    *plan = p;
    return 0;
}

int Fun_NewRunPanel(void) {
    return g_newRunPanel;
}

int Fun_CalibratePanel(void) {
    return g_calibratePanel;
}

int ClbkFun_Runs_New(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The OK button plans through the engine, so the dialog is not opened until the service
    // exists.
    if (!Fun_RunService()) return Refused("The coordinator has not answered yet."), 0;
    int panel = Panel(&g_newRunPanel, PANEL_NEWRUN);
    if (panel <= 0) return Refused("Can not read the graphic of the new run dialog."), 0;
    // The module list and the dimming are rebuilt on every opening, so the dialog reflects modules
    // heard since it was last shown.
    FillNewRunModules(panel);
    DimChoices(panel);
    DisplayPanel(panel);
    return 0;
}

int ClbkFun_NewRun_Choice(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) DimChoices(panel);
    return 0;
}

int ClbkFun_NewRun_Ok(int panel, int, int event, void*, int, int) {
    // If the service is missing, OK does nothing and the dialog stays open.
    if (event != EVENT_COMMIT || !Fun_RunService()) return 0;
    RunPlan plan;
    std::string message;
    if (Fun_CheckNewRun(ReadNewRun(panel), WallClock(), &plan, &message) != 0)
        return Refused(message), 0;
    long long id = 0;
    // The engine receives both the monotonic timer and the wall clock, together with the checked
    // plan.
    if (Fun_RunService()->engine().plan(plan, Timer(), WallClock(), &id, &message) != 0)
        return Refused("The run cannot be planned: " + message + "."), 0;
    // The dialog is hidden only after a successful plan, so after a refusal the user can correct
    // the input.
    HidePanel(panel);
    Fun_RefreshRunsWindow();
    return 0;
}

int ClbkFun_NewRun_Cancel(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(panel);
    return 0;
}

int ClbkFun_Runs_Stop(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    long long id = ChosenRun();
    SamplingRun run;
    // ChosenRun has already told the user when no row is chosen. A run that cannot be found
    // returns silently.
    if (id == 0 || !FindRun(id, &run)) return 0;
    if (!run.active()) return Refused("The run of " + RunName(run) + " has ended already."), 0;
    std::string question = "Stop the run of " + RunName(run) + "?";
    // A planned run has no running pump, so the warning is added only for runs already started.
    if (run.state != RunState::Planned) question += " The pump will be switched off.";
    // Only button 1 (OK) goes on; Cancel or closing the popup leaves the run untouched.
    if (GenericMessagePopup("Stop run", question.c_str(), "OK", "Cancel", nullptr, 1, 2) != 1)
        return 0;
    std::string why;
    if (Fun_RunService()->engine().stop(id, Timer(), WallClock(), &why) != 0)
        Refused("The run cannot be stopped: " + why + ".");
    Fun_RefreshRunsWindow();
    return 0;
}

int ClbkFun_Runs_Note(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    long long id = ChosenRun();
    SamplingRun run;
    if (id == 0 || !FindRun(id, &run)) return 0;
    char text[RUN_NOTE_MAX + 1] = "";
    std::string prompt = "Note to the run of " + RunName(run) + ":";
    // The buffer holds RUN_NOTE_MAX characters plus the terminator. A cancelled prompt or an empty
    // note is ignored.
    if (PromptPopup("Note", prompt.c_str(), text, RUN_NOTE_MAX) < 0 || text[0] == '\0') return 0;
    std::string why;
    if (Fun_RunService()->engine().note(id, text, WallClock(), &why) != 0)
        Refused("The note cannot be kept: " + why + ".");
    return 0;
}

int ClbkFun_Runs_Calibrate(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    long long id = ChosenRun();
    SamplingRun run;
    if (id == 0 || !FindRun(id, &run)) return 0;
    int panel = Panel(&g_calibratePanel, PANEL_CALIBRATE);
    if (panel <= 0) return Refused("Can not read the graphic of the calibration dialog."), 0;
    g_calibrateRun = id;
    std::string title = "Run " + std::to_string(id) + " of " + RunName(run);
    SetCtrlVal(panel, CAL_RUN, title.c_str());
    // Once a pre-run reading exists, the phase control starts at 1, which is the post-run phase.
    SetCtrlVal(panel, CAL_PHASE, run.pre.present ? 1 : 0);
    ShowCalibration(panel, run);
    DisplayPanel(panel);
    return 0;
}

// The reading is kept and shown beside the other one; the dialog stays open for it.
int ClbkFun_Calibrate_Ok(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || !Fun_RunService()) return 0;
    double flow = 0;
    int phase = 0;
    char meter[CALIBRATION_METER_MAX * 4 + 1] = "";
    GetCtrlVal(panel, CAL_PHASE, &phase);
    GetCtrlVal(panel, CAL_FLOW, &flow);
    GetCtrlVal(panel, CAL_METER, meter, sizeof meter);
    std::string why;
    // The short-circuit means the engine is not asked when Calibration_Check refuses. Either step
    // fills why.
    if (Calibration_Check(flow, meter, &why) != 0 ||
        Fun_RunService()->engine().calibrate(g_calibrateRun,
                                             phase ? CalibrationPhase::Post : CalibrationPhase::Pre,
                                             flow, meter, WallClock(), &why) != 0)
        return Refused("The reading cannot be kept: " + why + "."), 0;
    SamplingRun run;
    // The run is read again so the display shows the reading just kept beside the other one.
    if (FindRun(g_calibrateRun, &run)) ShowCalibration(panel, run);
    Fun_RefreshRunsWindow();
    return 0;
}

int ClbkFun_Calibrate_Close(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) HidePanel(panel);
    return 0;
}

int ClbkFun_Runs_Export(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    long long id = ChosenRun();
    RunReport report;
    // ChosenRun has already shown its message for a missing selection.
    if (id == 0) return 0;
    if (LoadReport(id, &report) != 0) return Refused("The run cannot be read from the store."), 0;
    char path[1024] = "";
    std::string name = "run_" + std::to_string(id) + ".pdf";
    // The suggested name is "run_<id>.pdf" in DataDir. A result at or below 0 is treated as no
    // file chosen.
    if (FileSelectPopup(DataDir, name.c_str(), "*.pdf;*.csv", "Export the run's report", path,
                        sizeof path) <= 0)
        return 0;
    std::string base = ReportBase(path), error;
    // The CSV is written first, and a failure there stops the export before the PDF.
    if (WriteText(base + ".csv", RunReport_Csv(report)) != 0)
        return Refused("Can not write " + base + ".csv."), 0;
    // The PDF uses the operator's current alarm tolerance, not a value stored with the run.
    PdfDocument pdf = RunReport_Pdf(report, Fun_OperatorSettings().pumps.alarmTolerancePercent);
    if (WritePdfReport(pdf, (base + ".pdf").c_str(), &error) != 0)
        return Refused("Can not write " + base + ".pdf: " + error), 0;
    std::string done = "The report is in " + base + ".csv and " + base + ".pdf.";
    MessagePopup("Export", done.c_str());
    return 0;
}
