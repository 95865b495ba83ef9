#pragma once
// Sampling runs: what a run is, what happened during it, and the rows that the run store keeps
// of it. The engine that carries runs out is pumps/run_engine.h, the store pumps/run_store.h.
//
// A run belongs to one pump module of one coordinator. It is planned with a set-point and a
// start (now, or at a wall-clock time) and ends after a duration, when the sampled volume
// reaches a target, or by hand. Times are wall-clock seconds since 1970-01-01 UTC; flows are
// in ml/s and volumes in litres, as the module reports them.
#include "pumps/calibration.h"

#include <cstdint>
#include <string>

enum class RunState {
    Planned,  // waiting for its start time
    Starting, // the set-point and the pump's switching on are under way
    Running,  // the pump was switched on
    Stopping, // the pump is being switched off
    Ended,
};
const char* Runs_StateName(RunState state); // "planned", "starting", ...
// 0 and *state, or -1 for a name that is none of them.
int Runs_StateFromName(const char* name, RunState* state);

enum class RunEndRule {
    Duration, // after durationSeconds of pumping
    Volume,   // when the volume integrated from the module's flow reaches targetLitres
    Manual,   // only by hand
};
const char* Runs_EndRuleName(RunEndRule rule); // "duration", "volume", "manual"
int Runs_EndRuleFromName(const char* name, RunEndRule* rule);

// How a run ended, kept as its end note.
#define RUN_END_DURATION "duration reached"
#define RUN_END_VOLUME "volume reached"
#define RUN_END_BY_HAND "stopped by hand"
#define RUN_END_CANCELLED "cancelled before its start"
#define RUN_END_WHILE_DOWN "end passed while the program was down"

// The limits of a plan.
constexpr double kRunMaxSetPoint = 1.0e6;       // ml/s
constexpr double kRunMaxSeconds = 31.0 * 86400; // a month
constexpr double kRunMaxLitres = 1.0e6;
enum { RUN_NAME_MAX = 128, RUN_NOTE_MAX = 1000 };

struct RunPlan {
    uint64_t module = 0;
    std::string moduleName; // as the device list shows it
    double setPoint = 0;    // ml/s
    double startWall = 0;   // 0: at once; else the wall-clock time to start at
    RunEndRule endRule = RunEndRule::Duration;
    double durationSeconds = 0; // Duration
    double targetLitres = 0;    // Volume
};

// 0, or -1 with a reason a user can act on: a set-point that is not a number above 0 (or
// beyond kRunMaxSetPoint), a duration or volume missing or out of range, a start in the past
// (more than a minute before nowWall), a name too long or with control characters.
int Runs_CheckPlan(const RunPlan& plan, double nowWall, std::string* reason);

struct SamplingRun {
    long long id = 0; // the store's number; 0 before it is stored
    std::string coordinator;
    RunPlan plan;
    RunState state = RunState::Planned;
    double created = 0;
    double started = 0; // when the pump was switched on; 0 before
    double ended = 0;   // when it was known to be off; 0 before
    std::string endNote;
    double runSeconds = 0;         // from the start to the end (or to now)
    double volumeLitres = 0;       // integrated from the module's flow
    double monitoredSeconds = 0;   // pumping time counted in that volume
    double unmonitoredSeconds = 0; // stretches nobody heard from the module
    int alarmCount = 0;            // flow alarms, pump found off, failed stops
    long long sampleCount = 0;
    double updated = 0; // when the store last heard of it
    Calibration pre, post;

    bool active() const { return state != RunState::Ended; }
    // Duration runs: the planned end (from the start, or the planned start before it); else 0.
    double plannedEnd() const;
};

enum class RunEventKind {
    Start,       // the pump was switched on: the run began
    Stop,        // the pump was switched off: the run ended
    Command,     // a command to the module and its result
    FlowAlarm,   // stretch: the flow off the set-point past the hold time
    PumpOff,     // stretch: a record showed the pump off while the run ran
    Stale,       // stretch: no record from the module (not monitored)
    LinkLost,    // stretch: the link to the coordinator was lost (not monitored)
    ProgramDown, // stretch: the program was not running (not monitored)
    StopFailing, // stretch: the pump could not be switched off, tried again every tick
    Note,        // the operator's note
    Calibration, // a calibration reading was entered
};
// "start", "stop", "command", "flow alarm", "pump off", "stale", "link lost",
// "program down", "stop failing", "note", "calibration"
const char* Runs_EventName(RunEventKind kind);
int Runs_EventFromName(const char* name, RunEventKind* kind);
// Stretches have a start and an end; the rest happen at one moment.
bool Runs_EventIsStretch(RunEventKind kind);
// Stretches of time when nobody knew what the pump did.
bool Runs_EventIsUnmonitored(RunEventKind kind);
// Events counted as the run's alarms.
bool Runs_EventIsAlarm(RunEventKind kind);

struct RunEvent {
    long long id = 0; // the store's number; 0 before it is stored
    long long runId = 0;
    RunEventKind kind = RunEventKind::Note;
    double from = 0;
    double to = -1; // the end of a stretch, -1 while it lasts; an instant's own time
    int result = 0; // the result code of a command
    std::string text;

    bool open() const { return to < 0; }
};

// One record received during a run.
struct RunSample {
    long long runId = 0;
    long long seq = 0; // 0, 1, 2... within the run
    double wall = 0;
    float flow = 0;
    float setPoint = 0;
    int status = 0; // the record's status byte: bit 0, the pump is on
};
