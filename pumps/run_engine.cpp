/*
 * Carries sampling runs of pump modules from Planned through Starting, Running and Stopping to
 * Ended, driven by the operator's actions, the modules' records and events, link notices and a
 * per-tick `tick()`. Each run in `runs_` has its engine-only state in a `Live` at the same index
 * of `live_`. `askNext` queues commands that the caller takes with `takeCommands`, sends
 * (`Runs_SendCommand`) and answers with `onCommandResult` or `onCommandNotSent`. Events and
 * samples wait in memory until `flush` writes them with the runs in one transaction; after a
 * committed write, ended runs leave the engine. `load` takes over the store's unfinished runs at
 * start-up.
 */
#include "pumps/run_engine.h"

#include "coordinator/ktr218.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Samples kept for a store that refuses them (a full disk) before the oldest are let go:
// about a day of one module at a record a second.
constexpr size_t kMaxPendingSamples = 100000;
// A start later than this after its planned time says so on its start event.
constexpr double kLateStartSeconds = 60.0;

// A flow that is NaN, infinite, zero or negative counts as 0, so a bad reading adds no volume and
// never takes volume away.
double UsableFlow(float flow) {
    return std::isfinite(flow) && flow > 0 ? flow : 0.0;
}

// "%g" keeps six significant digits: 12.5 gives "12.5", 0.1234567 gives "0.123457".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Any control byte (below 0x20, or DEL) refuses the text, so a note with a line break or a tab is
// refused; bytes from 0x80 up pass, so UTF-8 text is kept.
bool PlainText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

} // namespace

// `plan` and `load` push a run and its `Live` together, and `afterWrite` erases them together, so
// index i of `live_` belongs to index i of `runs_`.
struct RunEngine::Live {
    int step = 0;             // starting: 0 set-point, 1 pump on
    bool waiting = false;     // a command asked for and not yet answered
    bool failing = false;     // the last command failed
    bool needAddress = false; // a command waits for the module's first record
    bool haveLast = false;    // a record of the module seen during the run
    // The last record seen during the run (`now` time, flow and pump bit): `integrate` and
    // `finish` credit its flow for the time up to the next record or the end.
    double lastNow = 0;
    float lastFlow = 0;
    bool lastOn = false;
    bool seenOn = false;        // a record showed the pump on during the run
    double sessionNow = 0;      // `now` when this program took the running run over...
    double sessionElapsed = 0;  // ...and its elapsed seconds then
    // Stretches begun and not yet over (`to` unset); `closeStretch` moves one to `pendingEvents_`.
    // An `id` other than 0 means `writeBatch` already inserted it.
    std::vector<RunEvent> open; // its stretches that last
    // What the store's row holds beside the progress, once the engine wrote the whole row:
    // while these stay, a tick writes only the progress.
    bool rowWritten = false;
    RunState rowState = RunState::Planned;
    std::string rowNote;
    double rowStarted = 0, rowEnded = 0;

    // True only after a committed write and while state, end note, start and end times are
    // unchanged; `writeBatch` then calls `updateRunProgress` instead of `updateRun`.
    bool rowCurrent(const SamplingRun& run) const {
        return rowWritten && rowState == run.state && rowNote == run.endNote &&
               rowStarted == run.started && rowEnded == run.ended;
    }
    // Called for every run once a batch has committed.
    void rowStored(const SamplingRun& run) {
        rowWritten = true;
        rowState = run.state;
        rowNote = run.endNote;
        rowStarted = run.started;
        rowEnded = run.ended;
    }
};

const char* Runs_CommandName(RunCommandKind kind) {
    switch (kind) {
    case RunCommandKind::SetPoint:
        return "set-point";
    case RunCommandKind::PowerOn:
        return "pump on";
    case RunCommandKind::PowerOff:
        return "pump off";
    }
    return "";
}

// A set-point sends `c.value`; pump on sends '1' and pump off '0'. `Pumps_RetryCommand` repeats
// the call, with `between` in between tries, and its result is the return value.
int Runs_SendCommand(unsigned address, const RunCommand& c, const PollBetween& between) {
    return Pumps_RetryCommand(
        [&] {
            if (c.kind == RunCommandKind::SetPoint)
                return KTR218_SendSetPointDouble(address, c.networkAddress, c.value);
            char state = c.kind == RunCommandKind::PowerOn ? '1' : '0';
            return KTR218_SendSetPowerOnOff(address, c.networkAddress, state);
        },
        between);
}

// `store` may be null: run ids then come from a counter and `flush` only clears what waits.
RunEngine::RunEngine(std::string coordinator, RunStore* store, const PumpSettings& settings)
    : coordinator_(std::move(coordinator)), store_(store), settings_(settings) {}

RunEngine::~RunEngine() = default;

// ---- lookups and events ------------------------------------------------------------------

SamplingRun* RunEngine::findMutable(long long id) {
    for (SamplingRun& r : runs_)
        if (r.id == id) return &r;
    return nullptr;
}

const SamplingRun* RunEngine::find(long long id) const {
    for (const SamplingRun& r : runs_)
        if (r.id == id) return &r;
    return nullptr;
}

const SamplingRun* RunEngine::current(uint64_t module) const {
    for (const SamplingRun& r : runs_)
        if (r.plan.module == module && r.active()) return &r;
    return nullptr;
}

// The engine's state of a run it carries (by its number: run may be a copy); null for others.
const RunEngine::Live* RunEngine::liveOf(const SamplingRun& run) const {
    // Looked up by id, not by address, because `run` may be a copy outside `runs_`; the pointer is
    // valid until `runs_` or `live_` change.
    for (size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].id == run.id) return &live_[i];
    return nullptr;
}

// The index comes from the pointer difference, so `run` must be an element of `runs_` itself, not
// a copy.
RunEngine::Live& RunEngine::live(const SamplingRun& run) {
    return live_[static_cast<size_t>(&run - runs_.data())];
}

// Each text is queued as "run 7: ..." for `takeChanges`.
void RunEngine::say(const SamplingRun& run, const std::string& text) {
    changes_.push_back(RunChange{run.id, "run " + std::to_string(run.id) + ": " + text});
}

// An event of an instant (`from == to`), written at the next `flush`.
void RunEngine::addEvent(SamplingRun& run, RunEventKind kind, double wall, const std::string& text,
                         int result) {
    RunEvent e;
    e.runId = run.id;
    e.kind = kind;
    e.from = wall;
    e.to = wall;
    e.result = result;
    e.text = text;
    pendingEvents_.push_back(e);
}

// A stretch of a kind already open is ignored, so a repeated stale or alarm notice neither opens a
// second one nor counts the alarm twice; alarms are counted when they open.
void RunEngine::openStretch(SamplingRun& run, RunEventKind kind, double wall,
                            const std::string& text) {
    Live& l = live(run);
    for (const RunEvent& e : l.open)
        if (e.kind == kind) return;
    RunEvent e;
    e.runId = run.id;
    e.kind = kind;
    e.from = wall;
    e.text = text;
    l.open.push_back(e);
    if (Runs_EventIsAlarm(kind)) ++run.alarmCount;
    say(run, std::string(Runs_EventName(kind)) + (text.empty() ? "" : ": " + text));
}

// `to` never lies before `from`; unmonitored kinds add their length to `unmonitoredSeconds`. With
// no open stretch of that kind nothing happens, which lets `onLinkBack` call it for every run.
void RunEngine::closeStretch(SamplingRun& run, RunEventKind kind, double wall) {
    Live& l = live(run);
    for (auto it = l.open.begin(); it != l.open.end(); ++it) {
        if (it->kind != kind) continue;
        it->to = std::max(wall, it->from);
        if (Runs_EventIsUnmonitored(kind)) run.unmonitoredSeconds += it->to - it->from;
        pendingEvents_.push_back(*it);
        l.open.erase(it);
        say(run, std::string(Runs_EventName(kind)) + " over");
        return;
    }
}

// Running or Stopping: the seconds before this session plus the session's own; a `now` going back
// counts 0. Example: sessionElapsed 300, sessionNow 1000, now 1060 gives 360.
double RunEngine::elapsed(const SamplingRun& run, double now) const {
    if (run.state == RunState::Ended) return run.runSeconds;
    const Live* l = liveOf(run);
    if (!l || (run.state != RunState::Running && run.state != RunState::Stopping)) return 0;
    return l->sessionElapsed + std::max(0.0, now - l->sessionNow);
}

// Seconds left for a duration run, litres left for a volume run (target 2.5, volume 2.1 gives
// 0.4), -1 for a manual one.
double RunEngine::remaining(const SamplingRun& run, double now) const {
    switch (run.plan.endRule) {
    case RunEndRule::Duration:
        return std::max(0.0, run.plan.durationSeconds - elapsed(run, now));
    case RunEndRule::Volume:
        return std::max(0.0, run.plan.targetLitres - run.volumeLitres);
    case RunEndRule::Manual:
        break;
    }
    return -1;
}

std::string RunEngine::alarm(const SamplingRun& run) const {
    const Live* l = liveOf(run);
    if (!l || !run.active()) return "";
    // The kinds are checked in this order, so a stop failing outranks a flow alarm, which outranks
    // pump off, link lost and stale.
    for (RunEventKind k : {RunEventKind::StopFailing, RunEventKind::FlowAlarm,
                           RunEventKind::PumpOff, RunEventKind::LinkLost, RunEventKind::Stale})
        for (const RunEvent& e : l->open)
            if (e.kind == k) return Runs_EventName(k);
    // The last command of a starting run failed; `tick` asks it again.
    if (l->failing && run.state == RunState::Starting) return "start failing";
    return "";
}

// ---- the operator's actions ----------------------------------------------------------------

int RunEngine::plan(const RunPlan& plan, double now, double wall, long long* id,
                    std::string* reason) {
    if (Runs_CheckPlan(plan, wall, reason) != 0) return -1;
    // A module with an active run takes no second one.
    if (const SamplingRun* busy = current(plan.module)) {
        *reason = "the module is already in run " + std::to_string(busy->id);
        return -1;
    }
    SamplingRun run;
    run.coordinator = coordinator_;
    run.plan = plan;
    run.created = wall;
    run.updated = wall;
    if (store_) {
        // If begin, insert or commit fails the transaction is rolled back and the run is not kept
        // in memory.
        if (store_->begin() != 0 || store_->insertRun(&run) != 0 || store_->commit() != 0) {
            store_->rollback();
            *reason = "the run store cannot take the run: " + store_->lastError();
            return -1;
        }
    } else {
        // Without a store ids count up from 1, shared by every engine of the process.
        static long long s_next = 0;
        run.id = ++s_next;
    }
    runs_.push_back(run);
    live_.emplace_back();
    *id = run.id;
    SamplingRun& r = runs_.back();
    say(r, "planned");
    // A start time of 0, or one already passed, starts the run at once; others wait for `tick`.
    if (r.plan.startWall == 0 || r.plan.startWall <= wall) beginStart(r, now, wall);
    return 0;
}

int RunEngine::stop(long long id, double now, double wall, std::string* reason) {
    SamplingRun* run = findMutable(id);
    if (!run || !run->active()) {
        *reason = "run " + std::to_string(id) + " is not under way";
        return -1;
    }
    requestStop(*run, RUN_END_BY_HAND, now, wall);
    return 0;
}

// Writes at once, in a transaction of its own, what the operator entered for a run that may
// be ended already.
int RunEngine::storeNow(long long id, const std::function<int(RunStore&)>& write,
                        std::string* reason) {
    SamplingRun stored;
    // Without a store nothing is written: the run only has to be in memory.
    if (!store_) {
        if (find(id)) return 0;
        *reason = "there is no run " + std::to_string(id);
        return -1;
    }
    // A run no longer in memory (ended and already flushed) must still be in the store.
    if (!find(id) && store_->loadRun(id, &stored) != 0) {
        *reason = "there is no run " + std::to_string(id);
        return -1;
    }
    if (store_->begin() != 0 || write(*store_) != 0 || store_->commit() != 0) {
        store_->rollback();
        *reason = "the run store cannot take it: " + store_->lastError();
        return -1;
    }
    return 0;
}

int RunEngine::note(long long id, const std::string& text, double wall, std::string* reason) {
    // `size()` counts bytes, so the length limit is in bytes, not in characters.
    if (text.empty() || text.size() > RUN_NOTE_MAX || !PlainText(text)) {
        *reason = "a note is one line of 1 to 1000 characters";
        return -1;
    }
    RunEvent e;
    e.runId = id;
    e.kind = RunEventKind::Note;
    e.from = e.to = wall;
    e.text = text;
    return storeNow(
        id, [&](RunStore& s) { return s.insertEvent(&e); }, reason);
}

int RunEngine::calibrate(long long id, CalibrationPhase phase, double flow,
                         const std::string& meter, double wall, std::string* reason) {
    if (Calibration_Check(flow, meter, reason) != 0) return -1;
    SamplingRun stored;
    SamplingRun* run = findMutable(id);
    // For a run no longer carried, the calibration goes into a loaded copy only, which is dropped
    // on return.
    if (!run && store_ && store_->loadRun(id, &stored) == 0) run = &stored;
    if (!run) {
        *reason = "there is no run " + std::to_string(id);
        return -1;
    }
    // The calibration keeps the plan's set-point beside the measured flow.
    Calibration c{true, flow, run->plan.setPoint, wall, meter};
    RunEvent e;
    e.runId = id;
    e.kind = RunEventKind::Calibration;
    e.from = e.to = wall;
    e.text = std::string(Calibration_PhaseName(phase)) + ": " + Number(flow) + " ml/s" +
             (meter.empty() ? "" : " on " + meter);
    int r = storeNow(
        id,
        [&](RunStore& s) {
            // Calibration and its event share one transaction: either failing rolls both back.
            return s.insertCalibration(id, phase, c) != 0 ? -1 : s.insertEvent(&e);
        },
        reason);
    if (r != 0) return -1;
    (phase == CalibrationPhase::Pre ? run->pre : run->post) = c;
    return 0;
}

// ---- records and notices ------------------------------------------------------------------

void RunEngine::onRecord(const KTR218Record& record, double now, double wall) {
    bool known = false;
    // A module's network address may change: each record overwrites the one kept for its identity.
    for (auto& a : addresses_)
        if (a.first == record.identity) {
            a.second = record.networkAddress;
            known = true;
        }
    if (!known) addresses_.emplace_back(record.identity, record.networkAddress);
    for (SamplingRun& run : runs_) {
        if (run.plan.module != record.identity) continue;
        if (run.state == RunState::Running || run.state == RunState::Stopping)
            integrate(run, record, now, wall);
        // A command that waited for the module's address is asked for now.
        if (live(run).needAddress) askNext(run); // the address its commands waited for
    }
}

// The previous record's flow held until this one, only while it said the pump was on, for at
// most the stale time.
void RunEngine::integrate(SamplingRun& run, const KTR218Record& record, double now, double wall) {
    // Held flow: the previous record's flow over the gap to this one. Example: 12.5 ml/s, records
    // 2 s apart add 25 ml, 0.025 L; a 120 s gap with a 30 s stale time counts 30 s only.
    Live& l = live(run);
    if (l.haveLast && l.lastOn) {
        double span = std::clamp(now - l.lastNow, 0.0, settings_.staleAfterSeconds);
        run.volumeLitres += UsableFlow(l.lastFlow) * span / 1000.0;
        run.monitoredSeconds += span;
    }
    // Bit 0 of the status is the pump running.
    bool on = (record.status & 1) != 0;
    l.haveLast = true;
    l.lastNow = now;
    l.lastFlow = record.flowRate;
    l.lastOn = on;
    // When the store has refused samples this long, the oldest one is dropped and counted, for the
    // message of `flush`.
    if (pendingSamples_.size() >= kMaxPendingSamples) {
        pendingSamples_.erase(pendingSamples_.begin());
        ++droppedSamples_;
    }
    // Samples are numbered per run, from `sampleCount`.
    pendingSamples_.push_back(RunSample{run.id, run.sampleCount++, wall, record.flowRate,
                                        record.setPoint, record.status});
    // A stopping run whose record shows the pump off ends here, without waiting for the power-off
    // answer; that answer then finds the run inactive.
    if (run.state == RunState::Stopping && !on) {
        finish(run, now, wall);
        return;
    }
    // A pump-off stretch opens only once a record has shown the pump on during the run.
    if (on) {
        l.seenOn = true;
        closeStretch(run, RunEventKind::PumpOff, wall);
    } else if (l.seenOn) {
        openStretch(run, RunEventKind::PumpOff, wall, "a record showed the pump off");
    }
    // A volume run asks to stop from the record that reaches the target.
    if (run.plan.endRule == RunEndRule::Volume && run.volumeLitres >= run.plan.targetLitres)
        requestStop(run, RUN_END_VOLUME, now, wall);
}

void RunEngine::onModuleEvent(PumpEventKind kind, uint64_t module, double, double wall) {
    for (SamplingRun& run : runs_) {
        if (run.plan.module != module) continue;
        // Only running and stopping runs follow the module's state.
        if (run.state != RunState::Running && run.state != RunState::Stopping) continue;
        switch (kind) {
        case PumpEventKind::Stale:
            openStretch(run, RunEventKind::Stale, wall, "no record from the module");
            break;
        case PumpEventKind::Reporting:
            closeStretch(run, RunEventKind::Stale, wall);
            break;
        case PumpEventKind::AlarmRaised:
            openStretch(run, RunEventKind::FlowAlarm, wall, "flow off the set-point");
            break;
        case PumpEventKind::AlarmCleared:
            closeStretch(run, RunEventKind::FlowAlarm, wall);
            break;
        }
    }
}

void RunEngine::onLinkLost(double, double wall) {
    for (SamplingRun& run : runs_)
        if (run.state == RunState::Running || run.state == RunState::Stopping)
            openStretch(run, RunEventKind::LinkLost, wall, "the link to the coordinator");
}

void RunEngine::onLinkBack(double, double wall) {
    // Every run is passed: `closeStretch` does nothing for one without an open link-lost stretch.
    for (SamplingRun& run : runs_)
        closeStretch(run, RunEventKind::LinkLost, wall);
}

// ---- starting and stopping ----------------------------------------------------------------

void RunEngine::beginStart(SamplingRun& run, double, double) {
    run.state = RunState::Starting;
    // Step 0: the set-point goes first, then the pump is switched on.
    live(run).step = 0;
    say(run, "starting");
    askNext(run);
}

void RunEngine::requestStop(SamplingRun& run, const char* note, double now, double wall) {
    // A run already stopping or ended keeps its first end note.
    if (run.state == RunState::Stopping || run.state == RunState::Ended) return;
    run.endNote = note;
    // A planned run never sent a command, so it ends at once as cancelled.
    if (run.state == RunState::Planned) {
        run.endNote = RUN_END_CANCELLED;
        finish(run, now, wall);
        return;
    }
    // A starting run is cancelled whatever `note` said, and the pump is still switched off, since
    // pump on may have been sent.
    if (run.state == RunState::Starting) run.endNote = RUN_END_CANCELLED;
    bool wasStarting = run.state == RunState::Starting;
    run.state = RunState::Stopping;
    // The running time is frozen at the stop request; a run that never ran has none.
    if (!wasStarting) run.runSeconds = elapsed(run, now);
    say(run, std::string("stopping: ") + run.endNote);
    askNext(run);
}

// The run's last state: the held flow counted up to the end, the stretches closed.
void RunEngine::finish(SamplingRun& run, double now, double wall) {
    Live& l = live(run);
    // Only a run that was started has held flow and running time to count.
    if (run.started > 0) {
        if (l.haveLast && l.lastOn) {
            double span = std::clamp(now - l.lastNow, 0.0, settings_.staleAfterSeconds);
            run.volumeLitres += UsableFlow(l.lastFlow) * span / 1000.0;
            run.monitoredSeconds += span;
        }
        run.runSeconds = elapsed(run, now);
    }
    if (run.endNote.empty()) run.endNote = RUN_END_CANCELLED;
    // `closeStretch` erases the front each time, so this loop closes every open stretch.
    while (!l.open.empty())
        closeStretch(run, l.open.front().kind, wall);
    run.state = RunState::Ended;
    run.ended = wall;
    l.waiting = false;
    addEvent(run, RunEventKind::Stop, wall, run.endNote);
    say(run, "ended: " + run.endNote);
}

// Asks for the command that the run's state needs next, unless one is under way or the
// module's address is not known yet.
void RunEngine::askNext(SamplingRun& run) {
    Live& l = live(run);
    // At most one command per run is under way, and only starting and stopping runs send any.
    if (l.waiting || (run.state != RunState::Starting && run.state != RunState::Stopping)) return;
    int address = -1;
    // The address comes from the module's latest record; -1 while none has been seen.
    for (const auto& a : addresses_)
        if (a.first == run.plan.module) address = a.second;
    l.needAddress = address < 0;
    if (l.needAddress) return;
    RunCommand c;
    c.runId = run.id;
    c.networkAddress = address;
    c.value = run.plan.setPoint;
    if (run.state == RunState::Stopping)
        c.kind = RunCommandKind::PowerOff;
    else
        c.kind = l.step == 0 ? RunCommandKind::SetPoint : RunCommandKind::PowerOn;
    // `waiting` stays set until `onCommandResult` or `onCommandNotSent` clears it.
    l.waiting = true;
    commands_.push_back(c);
}

std::vector<RunCommand> RunEngine::takeCommands() {
    std::vector<RunCommand> out;
    out.swap(commands_);
    return out;
}

void RunEngine::onCommandResult(const RunCommand& c, int result, double now, double wall) {
    SamplingRun* run = findMutable(c.runId);
    if (!run) return;
    Live& l = live(*run);
    l.waiting = false;
    std::string what = Runs_CommandName(c.kind);
    if (c.kind == RunCommandKind::SetPoint) what += " " + Number(c.value) + " ml/s";
    // Every answer is logged as an event, also for a run that ended meanwhile.
    addEvent(*run, RunEventKind::Command, wall, what, result);
    if (!run->active()) return; // a record showed the pump off meanwhile
    l.failing = result != 0;
    // A failed pump off opens a stop-failing stretch; the other failures are only said. Either way
    // the command is sent again by `tick`.
    if (result != 0) {
        if (c.kind == RunCommandKind::PowerOff)
            openStretch(*run, RunEventKind::StopFailing, wall,
                        "the pump could not be switched off (result " + std::to_string(result) +
                            "); tried again every tick");
        else
            say(*run, what + " failed (result " + std::to_string(result) + "), tried again");
        return;
    }
    if (c.kind == RunCommandKind::PowerOff) {
        finish(*run, now, wall);
    } else if (c.kind == RunCommandKind::SetPoint) {
        // Set-point done: the next command is pump on.
        l.step = 1;
        askNext(*run);
    } else if (run->state == RunState::Starting) {
        run->state = RunState::Running;
        run->started = wall;
        // The running session begins with 0 elapsed seconds; with `haveLast` false the first
        // record only starts the held flow and adds no volume.
        l.sessionNow = now;
        l.sessionElapsed = 0;
        l.haveLast = false;
        // Late means more than 60 s after the planned start.
        bool late = run->plan.startWall > 0 && wall - run->plan.startWall > kLateStartSeconds;
        addEvent(*run, RunEventKind::Start, wall, late ? "started late" : "");
        say(*run, "running");
    }
}

void RunEngine::onCommandNotSent(const RunCommand& c) {
    // No event: the command is asked again at the next tick.
    if (SamplingRun* run = findMutable(c.runId)) live(*run).waiting = false;
}

void RunEngine::tick(double now, double wall) {
    for (SamplingRun& run : runs_) {
        switch (run.state) {
        case RunState::Planned:
            // A start time of 0 always lies at or before `wall`.
            if (wall >= run.plan.startWall) beginStart(run, now, wall);
            break;
        case RunState::Running:
            // The running time is kept current on every tick, so the stored row and the duration
            // check see it.
            run.runSeconds = elapsed(run, now);
            if (run.plan.endRule == RunEndRule::Duration &&
                run.runSeconds >= run.plan.durationSeconds)
                requestStop(run, RUN_END_DURATION, now, wall);
            break;
        case RunState::Starting:
        case RunState::Stopping:
            askNext(run); // again, after a command that failed
            break;
        case RunState::Ended:
            break;
        }
    }
}

// ---- restart -----------------------------------------------------------------------------

int RunEngine::load(double now, double wall) {
    if (!store_) return 0;
    std::vector<SamplingRun> found;
    if (store_->unfinishedRuns(coordinator_, &found) != 0) return -1;
    for (SamplingRun& r : found) {
        // Runs already carried are skipped, so a second `load` adds no duplicates.
        if (findMutable(r.id)) continue;
        // The store is asked to close the run's open events as of the run's last update.
        if (!store_->readOnly()) store_->closeOpenEvents(r.id, r.updated);
        runs_.push_back(r);
        live_.emplace_back();
        resume(runs_.back(), now, wall);
    }
    return 0;
}

// The time since the store last heard of the run was not watched; what was due meanwhile is
// done now.
void RunEngine::resume(SamplingRun& run, double now, double wall) {
    Live& l = live(run);
    say(run, "resumed");
    if (run.state == RunState::Planned) {
        if (wall >= run.plan.startWall) beginStart(run, now, wall);
        return;
    }
    // A start cut off by the restart begins again from the set-point.
    if (run.state == RunState::Starting) {
        l.step = 0;
        askNext(run);
        return;
    }
    // The time from the last update to now becomes a program-down event and unmonitored time;
    // `min` keeps a last update lying after `wall` from giving a negative span.
    double from = std::min(run.updated, wall);
    RunEvent down;
    down.runId = run.id;
    down.kind = RunEventKind::ProgramDown;
    down.from = from;
    down.to = wall;
    down.text = "the program was not running";
    pendingEvents_.push_back(down);
    run.unmonitoredSeconds += wall - from;
    l.sessionNow = now;
    // Time elapsed since the start, downtime included, counts toward the duration. Example:
    // started 1800 s ago gives 1800.
    l.sessionElapsed = std::max(0.0, wall - run.started);
    run.runSeconds = l.sessionElapsed;
    // A duration run whose planned end passed while the program was down is stopped now; a
    // stopping run gets its power-off command from `askNext`.
    bool endPassed = run.plan.endRule == RunEndRule::Duration && run.state == RunState::Running &&
                     run.plannedEnd() <= wall;
    if (endPassed) requestStop(run, RUN_END_WHILE_DOWN, now, wall);
    askNext(run);
}

// ---- the store ---------------------------------------------------------------------------

// One transaction for the tick: the runs, the events closed or begun, the samples. The events
// are written from copies, so that a batch the store refused leaves nothing half-numbered.
int RunEngine::writeBatch(double wall) {
    if (store_->readOnly()) return -1;
    if (store_->begin() != 0) return -1;
    std::vector<std::pair<RunEvent*, long long>> newIds;
    bool ok = true;
    for (SamplingRun& run : runs_) {
        // Only active runs get a new last-update time; an ended run keeps its end.
        if (run.active()) run.updated = wall;
        bool progress = live(run).rowCurrent(run);
        ok = ok && (progress ? store_->updateRunProgress(run) : store_->updateRun(run)) == 0;
        for (RunEvent& e : live(run).open) {
            // An open stretch is inserted once; its id is set only after the commit, so a refused
            // batch inserts it again next time.
            if (!ok || e.id != 0) continue;
            RunEvent copy = e;
            ok = store_->insertEvent(&copy) == 0;
            newIds.emplace_back(&e, copy.id);
        }
    }
    for (size_t i = 0; ok && i < pendingEvents_.size(); ++i) {
        RunEvent copy = pendingEvents_[i];
        // Closed stretches that were inserted while open are updated; the others are inserted with
        // their end.
        ok = copy.id == 0 ? store_->insertEvent(&copy) == 0 : store_->updateEvent(copy) == 0;
    }
    for (size_t i = 0; ok && i < pendingSamples_.size(); ++i)
        ok = store_->insertSample(pendingSamples_[i]) == 0;
    ok = ok && store_->settleSamples() == 0;
    if (!ok || store_->commit() != 0) {
        store_->rollback();
        return -1;
    }
    // The ids of the copies go to the open stretches only now that the commit succeeded.
    for (auto& [event, id] : newIds)
        event->id = id;
    for (SamplingRun& run : runs_)
        live(run).rowStored(run);
    return 0;
}

// Ended runs leave the engine once the store has them.
void RunEngine::afterWrite() {
    // Cleared only after a successful write (or without a store); a failed write keeps everything
    // for the next `flush`.
    pendingEvents_.clear();
    pendingSamples_.clear();
    // Backwards, so an erase does not move the indices still to be visited.
    for (size_t i = runs_.size(); i-- > 0;)
        if (!runs_[i].active()) {
            runs_.erase(runs_.begin() + static_cast<long>(i));
            live_.erase(live_.begin() + static_cast<long>(i));
        }
}

int RunEngine::flush(double wall) {
    if (!store_) {
        afterWrite();
        return 0;
    }
    // With no run carried and nothing waiting, there is no transaction at all.
    if (runs_.empty() && pendingEvents_.empty() && pendingSamples_.empty()) return 0;
    if (writeBatch(wall) != 0) {
        // The failure is told once per failing spell, not on each tick.
        if (!storeFailing_) {
            std::string why = store_->readOnly() ? "it is read-only" : store_->lastError();
            changes_.push_back(RunChange{0, "run store: not written (" + why +
                                                "); the runs go on and are written when it "
                                                "can take them"});
        }
        storeFailing_ = true;
        return -1;
    }
    // The recovery message says how many samples were dropped while the store refused them.
    if (storeFailing_) {
        std::string lost = droppedSamples_ > 0 ? "; " + std::to_string(droppedSamples_) +
                                                     " samples could not be kept meanwhile"
                                               : "";
        changes_.push_back(RunChange{0, "run store: written again" + lost});
    }
    storeFailing_ = false;
    droppedSamples_ = 0;
    afterWrite();
    return 0;
}

// The texts queued by `say` and `flush` since the last call.
std::vector<RunChange> RunEngine::takeChanges() {
    std::vector<RunChange> out;
    out.swap(changes_);
    return out;
}
