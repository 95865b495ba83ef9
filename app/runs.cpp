// The run service of the program: opened once the coordinator's serial number is known, fed
// by the record service and the link's state, and ended once per polling tick, when its
// commands go to the coordinator between two exchanges like the preview screen's. A store
// that cannot be written is told on the main screen once per change; polling goes on.
#include "app/runs.h"

#include "app/operator.h"
#include "app/panel_ids.h"
#include "platform/userint.h"
#include "platform/utility.h"
#include "pumps/run_report.h"
#include "vexa/sysinfo.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

struct RunsState {
    std::unique_ptr<RunService> service;
    std::string storeState;
    // What each preview screen shows: 0 no run (as the panel file has it), 1 a run, 2 a run
    // and its bar.
    int shown[DEVICE_LIST_SIZE] = {};
};
RunsState g_runs;

void ShowStoreState(const std::string& text) {
    g_runs.storeState = text;
    if (MainPanel > 0) SetCtrlVal(MainPanel, MAIN_RUNSTATE, text.c_str());
}

// "running, 0:12:05 elapsed, 0:47:55 left" and the share done, for the preview screen.
std::string RunLine(RunEngine& engine, const SamplingRun& run, double* done) {
    double elapsed = engine.elapsed(run, Timer());
    double left = engine.remaining(run, Timer());
    std::string line = std::string("Run ") + std::to_string(run.id) + ": " +
                       Runs_StateName(run.state) + ", " + RunReport_Duration(elapsed) + " elapsed";
    char text[64] = "";
    *done = -1;
    if (run.plan.endRule == RunEndRule::Duration && left >= 0) {
        line += ", " + RunReport_Duration(left) + " left";
        *done = elapsed / run.plan.durationSeconds;
    } else if (run.plan.endRule == RunEndRule::Volume && left >= 0) {
        std::snprintf(text, sizeof text, ", %.3f l left", left);
        line += text;
        *done = run.volumeLitres / run.plan.targetLitres;
    } else {
        line += ", until stopped";
    }
    std::string alarm = engine.alarm(run);
    if (!alarm.empty()) line += " (" + alarm + ")";
    return line;
}

// Every preview screen shows its module's run not yet ended; without one its group is hidden
// (a screen is laid out again only when that changes).
void ShowRunLines() {
    for (int slot = 0; slot < DEVICE_LIST_SIZE; ++slot) {
        if (!DeviceList[slot].used || DeviceList[slot].previewPanel <= 0) continue;
        int panel = DeviceList[slot].previewPanel;
        RunEngine* engine = g_runs.service ? &g_runs.service->engine() : nullptr;
        const SamplingRun* run = engine ? engine->current(Fun_SlotIdentity(slot)) : nullptr;
        double done = -1;
        if (run) SetCtrlVal(panel, PREV_RUNLINE, RunLine(*engine, *run, &done).c_str());
        int shown = run ? (done >= 0 ? 2 : 1) : 0;
        if (shown != g_runs.shown[slot]) {
            SetCtrlAttribute(panel, PREV_RUNGROUP, ATTR_VISIBLE, shown > 0);
            SetCtrlAttribute(panel, PREV_RUNPROGRESS, ATTR_VISIBLE, shown > 1);
            g_runs.shown[slot] = shown;
        }
        if (done >= 0)
            SetCtrlVal(panel, PREV_RUNPROGRESS,
                       static_cast<int>(std::lround(std::fmin(done, 1.0) * 100)));
    }
}

} // namespace

void Fun_ResetRuns(void) {
    g_runs.service.reset();
    g_runs.storeState.clear();
    for (int& shown : g_runs.shown)
        shown = 0;
}

void Fun_OpenRuns(const char* coordinatorSerial) {
    if (g_runs.service || !coordinatorSerial) return;
    g_runs.service = std::make_unique<RunService>();
    Vexa_CheckIfDirectoryExist(DataDir, 1);
    std::string message;
    int r =
        g_runs.service->open(RunStore_PathIn(DataDir), coordinatorSerial,
                             Fun_OperatorSettings().pumps, RunClock{Timer, WallClock}, &message);
    ShowStoreState(r == 0 ? "" : "Sampling runs: " + message);
    ShowRunLines();
}

RunService* Fun_RunService(void) {
    return g_runs.service.get();
}

void Fun_RunsStationChange(const StationChange& c, int record) {
    if (!g_runs.service) return;
    RunEngine& engine = g_runs.service->engine();
    engine.setSettings(Fun_OperatorSettings().pumps);
    if (record && c.index >= 0)
        engine.onRecord(Fun_Station().state(c.index).last, Timer(), WallClock());
    for (const PumpEvent& e : c.events)
        engine.onModuleEvent(e.kind, e.identity, Timer(), WallClock());
}

void Fun_RunsLink(int lost) {
    if (!g_runs.service) return;
    if (lost)
        g_runs.service->engine().onLinkLost(Timer(), WallClock());
    else
        g_runs.service->engine().onLinkBack(Timer(), WallClock());
}

void Fun_RunsEndTick(const PollBetween& between) {
    if (!g_runs.service) return;
    int changed = 0;
    for (const RunChange& change : g_runs.service->endTick(CoordinatorAddress, between)) {
        if (change.runId == 0)
            ShowStoreState("Sampling runs: " + change.text);
        else
            changed = 1;
    }
    ShowRunLines();
    Fun_UpdateRunsWindow(changed);
}

void Fun_CloseRuns(void) {
    if (g_runs.service) g_runs.service->engine().flush(WallClock());
}

const std::string& Fun_RunStoreState(void) {
    return g_runs.storeState;
}

std::string Fun_SlotModuleName(int slot) {
    if (slot < 0 || slot >= DEVICE_LIST_SIZE || !DeviceList[slot].used) return "";
    int index = Fun_Station().indexOf(Fun_SlotIdentity(slot));
    return index >= 0 ? Fun_Station().module(index).name : DeviceList[slot].serialText;
}
