// The run engine over sequences of records, clock steps, notices and command results, with
// its runs kept in a real SQLite file: starts now and later, ends by duration, volume and by
// hand, stops that fail, alarms and unmonitored stretches, and restarts of the program.
#include "pumps/run_engine.h"

#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every record, plan and module notice in these tests carries this identity, so all steps concern
// one pump.
constexpr uint64_t kPump = 0x1122334455667788ull;
// Each record reports this address, and answer() checks it on every command the engine emits, so
// the engine has to take the address from the records.
constexpr int kAddress = 0x4D2;
constexpr double kT0 = 1797429600.0; // the wall clock at step time 0
constexpr double kNow0 = 5000.0;     // the monotonic clock then: the two clocks differ

// The order matters: Stale, Reporting, Alarm and Cleared sit at 4 to 7, and step() maps them onto
// PumpEventKind values 0 to 3 by subtracting 4. Adding a kind before them shifts that mapping.
enum class Do { Rec, Tick, Plan, Stop, Stale, Reporting, Alarm, Cleared, LinkLost, LinkBack };

// A scripted action at a time in seconds from step 0; on and flow are read only for Do::Rec.
struct Step {
    Do what;
    double at;
    bool on = false;
    float flow = 0;
};
// The flow defaults to 10, so a record of a running pump stands for the 10 ml/s the case table
// assumes.
Step Rec(double at, bool on, float flow = 10) {
    return {Do::Rec, at, on, flow};
}
Step At(Do what, double at) {
    return {what, at};
}

// Other fields stay value-initialised; bit 1 of status carries on/off, and the set-point matches
// the 10 that Plan() asks for.
KTR218Record Record(bool on, float flow) {
    KTR218Record r{};
    r.identity = kPump;
    r.networkAddress = kAddress;
    r.status = on ? 1 : 0;
    r.flowRate = flow;
    r.setPoint = 10;
    return r;
}

// Plays steps on an engine: after each one the commands asked for are answered from the
// script (0 once it runs out) and logged as "time:command=result", and the tick is flushed.
class Player {
  public:
    // Each command kind has its own queue of results, consumed from the front.
    Player(RunEngine& engine, std::map<RunCommandKind, std::vector<int>> results = {})
        : engine_(engine), results_(std::move(results)) {}

    // This is read by each Do::Plan step, so it must be set before play().
    RunPlan plan;
    // Do::Plan fills this and Do::Stop reads it; the restart tests set it by hand for a run loaded
    // from the store.
    long long id = 0;
    std::string commands;

    void play(const std::vector<Step>& steps) {
        for (const Step& s : steps)
            step(s);
    }
    void step(const Step& s) {
        // Both clocks move by the same offset but stay kT0 - kNow0 apart, so any mix-up between
        // monotonic and wall time changes the results.
        double now = kNow0 + s.at, wall = kT0 + s.at;
        std::string why;
        switch (s.what) {
        case Do::Rec:
            engine_.onRecord(Record(s.on, s.flow), now, wall);
            break;
        case Do::Tick:
            engine_.tick(now, wall);
            break;
        case Do::Plan:
            // An ASSERT in a void function returns from step() only, so a refused plan also skips
            // answer() and flush() for this step.
            ASSERT_EQ(engine_.plan(plan, now, wall, &id, &why), 0) << why;
            break;
        case Do::Stop:
            ASSERT_EQ(engine_.stop(id, now, wall, &why), 0) << why;
            break;
        case Do::Stale:
        case Do::Reporting:
        case Do::Alarm:
        case Do::Cleared:
            // Do::Stale (4) becomes event kind 0, and Do::Cleared (7) becomes 3.
            engine_.onModuleEvent(static_cast<PumpEventKind>(static_cast<int>(s.what) - 4), kPump,
                                  now, wall);
            break;
        case Do::LinkLost:
            engine_.onLinkLost(now, wall);
            break;
        case Do::LinkBack:
            engine_.onLinkBack(now, wall);
            break;
        }
        // Commands are answered at the step's own time, so a stop asked for at a tick at 30 is
        // logged as "30:pump off=...".
        answer(s.at);
        // Flushing comes last, after all answers for this step have been fed back.
        engine_.flush(wall);
    }

  private:
    void answer(double at) {
        // Answering one command can make the engine ask for the next, as with set-point then pump
        // on at 0, so this keeps taking commands until a call returns none.
        for (auto cmds = engine_.takeCommands(); !cmds.empty(); cmds = engine_.takeCommands())
            for (const RunCommand& c : cmds) {
                EXPECT_EQ(c.networkAddress, kAddress);
                std::vector<int>& script = results_[c.kind];
                // With a PowerOff script of {2}, the first stop gets 2 and every later one gets 0,
                // which is how "30:pump off=2 31:pump off=0" comes about.
                int result = script.empty() ? 0 : script.front();
                if (!script.empty()) script.erase(script.begin());
                if (!commands.empty()) commands += ' ';
                // The time is truncated to whole seconds by the int cast.
                commands += std::to_string(static_cast<int>(at)) + ":" + Runs_CommandName(c.kind) +
                            "=" + std::to_string(result);
                // The result goes back at the step's time on both clocks, as if the module had
                // answered at once.
                engine_.onCommandResult(c, result, kNow0 + at, kT0 + at);
            }
    }

    RunEngine& engine_;
    std::map<RunCommandKind, std::vector<int>> results_;
};

// The run's events as the store has them: "kind@t" or "kind@from-to", times from step 0.
std::string Events(RunStore& store, long long id) {
    std::vector<RunEvent> events;
    EXPECT_EQ(store.loadEvents(id, &events), 0);
    std::string out;
    // Wall times are shown as whole seconds from kT0, truncated.
    auto t = [](double wall) { return std::to_string(static_cast<int>(wall - kT0)); };
    for (const RunEvent& e : events) {
        if (e.kind == RunEventKind::Command) continue; // the command log says them
        if (!out.empty()) out += ' ';
        out += std::string(Runs_EventName(e.kind)) + "@" + t(e.from);
        // A stretch that never closed prints with a bare dash, as in "flow alarm@15-".
        if (Runs_EventIsStretch(e.kind)) out += "-" + (e.open() ? "" : t(e.to));
    }
    return out;
}

// The amount goes to the duration or the litre target according to the rule, and the other is left
// 0. A startAt of 0 leaves startWall 0 for a start now; Plan(Duration, 20, 30) gives 20 s starting
// at kT0 + 30.
RunPlan Plan(RunEndRule rule, double amount, double startAt = 0) {
    RunPlan p;
    p.module = kPump;
    p.moduleName = "Hall A";
    p.setPoint = 10;
    p.endRule = rule;
    p.durationSeconds = rule == RunEndRule::Duration ? amount : 0;
    p.targetLitres = rule == RunEndRule::Volume ? amount : 0;
    p.startWall = startAt > 0 ? kT0 + startAt : 0;
    return p;
}

// Expected outcome of one sequence; alarms and unmonitored default to 0 for cases that raise
// neither.
struct RunCase {
    const char* name;
    RunPlan plan;
    std::vector<Step> steps;
    std::map<RunCommandKind, std::vector<int>> results;
    const char* commands;
    RunState state;
    const char* endNote;
    double litres;
    const char* events;
    int alarms = 0;
    double unmonitored = 0;
};

// gtest prints parameters with this in failure messages, so only the case name is shown instead of
// the struct's bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// Records every 10 s at 10 ml/s: each one adds 0.1 l while the pump is on. Stale after 20 s.
const RunCase kRunCases[] = {
    {"StartsNowEndsByDuration",
     Plan(RunEndRule::Duration, 60),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), Rec(20, true), Rec(30, true), Rec(40, true),
      Rec(50, true), Rec(60, true), At(Do::Tick, 60)},
     {},
     "0:set-point=0 0:pump on=0 60:pump off=0",
     RunState::Ended,
     RUN_END_DURATION,
     0.5,
     "start@0 stop@60"},
    {"PlannedBeforeAnyRecordStartsOnTheFirst",
     Plan(RunEndRule::Duration, 60),
     {At(Do::Plan, 0), At(Do::Tick, 5), Rec(10, false)},
     {},
     "10:set-point=0 10:pump on=0",
     RunState::Running,
     "",
     0,
     "start@10"},
    {"StartsLaterAtItsTime",
     Plan(RunEndRule::Duration, 20, 30),
     {Rec(0, false), At(Do::Plan, 0), At(Do::Tick, 29), At(Do::Tick, 30), Rec(40, true),
      Rec(50, true), At(Do::Tick, 50)},
     {},
     "30:set-point=0 30:pump on=0 50:pump off=0",
     RunState::Ended,
     RUN_END_DURATION,
     0.1,
     "start@30 stop@50"},
    {"EndsWhenTheVolumeIsReached",
     Plan(RunEndRule::Volume, 0.2),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), Rec(20, true), Rec(30, true), Rec(40, false)},
     {},
     "0:set-point=0 0:pump on=0 30:pump off=0",
     RunState::Ended,
     RUN_END_VOLUME,
     0.2,
     "start@0 stop@30"},
    {"StoppedByHandCountsTheHeldFlowToTheStop",
     Plan(RunEndRule::Manual, 0),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), Rec(20, true), At(Do::Stop, 25)},
     {},
     "0:set-point=0 0:pump on=0 25:pump off=0",
     RunState::Ended,
     RUN_END_BY_HAND,
     0.15,
     "start@0 stop@25"},
    {"CancelledBeforeItsStartSendsNothing",
     Plan(RunEndRule::Duration, 60, 100),
     {Rec(0, false), At(Do::Plan, 0), At(Do::Stop, 10), At(Do::Tick, 100)},
     {},
     "",
     RunState::Ended,
     RUN_END_CANCELLED,
     0,
     "stop@10"},
    {"FailedStopTriedEveryTickUntilARecordShowsThePumpOff",
     Plan(RunEndRule::Duration, 30),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), Rec(20, true), Rec(30, true), At(Do::Tick, 30),
      At(Do::Tick, 31), Rec(32, true), At(Do::Tick, 33), Rec(34, false), At(Do::Tick, 35)},
     {{RunCommandKind::PowerOff, {3, 3, 3, 3, 3}}},
     "0:set-point=0 0:pump on=0 30:pump off=3 31:pump off=3 33:pump off=3",
     RunState::Ended,
     RUN_END_DURATION,
     0.24, // the pump ran on until the record at 34 showed it off
     "start@0 stop failing@30-34 stop@34",
     1},
    {"FailedStopTriedUntilTheCommandGoesThrough",
     Plan(RunEndRule::Duration, 30),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), Rec(30, true), At(Do::Tick, 30),
      At(Do::Tick, 31)},
     {{RunCommandKind::PowerOff, {2}}},
     "0:set-point=0 0:pump on=0 30:pump off=2 31:pump off=0",
     RunState::Ended,
     RUN_END_DURATION,
     0.21,
     "start@0 stop failing@30-31 stop@31",
     1},
    {"FailedStartTriedAgainAtTheNextTick",
     Plan(RunEndRule::Manual, 0),
     {Rec(0, false), At(Do::Plan, 0), At(Do::Tick, 1), At(Do::Tick, 2)},
     {{RunCommandKind::SetPoint, {7}}, {RunCommandKind::PowerOn, {3}}},
     "0:set-point=7 1:set-point=0 1:pump on=3 2:pump on=0",
     RunState::Running,
     "",
     0,
     "start@2"},
    {"AlarmAndStaleStretchesInsideARun",
     Plan(RunEndRule::Manual, 0),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), At(Do::Alarm, 15), Rec(20, true),
      At(Do::Cleared, 25), Rec(30, true), At(Do::Stale, 51), Rec(80, true), At(Do::Reporting, 80),
      At(Do::Stop, 80)},
     {},
     "0:set-point=0 0:pump on=0 80:pump off=0",
     RunState::Ended,
     RUN_END_BY_HAND,
     0.4, // 10-30 and at most the stale time (20 s) of the gap 30-80
     "start@0 flow alarm@15-25 stale@51-80 stop@80",
     1,
     29},
    {"LinkLossIsNotMonitored",
     Plan(RunEndRule::Manual, 0),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), At(Do::LinkLost, 12), At(Do::LinkBack, 40),
      Rec(40, true), At(Do::Stop, 40)},
     {},
     "0:set-point=0 0:pump on=0 40:pump off=0",
     RunState::Ended,
     RUN_END_BY_HAND,
     0.2,
     "start@0 link lost@12-40 stop@40",
     0,
     28},
    {"PumpFoundOffIsAnAlarmStretch",
     Plan(RunEndRule::Manual, 0),
     {Rec(0, false), At(Do::Plan, 0), Rec(10, true), Rec(20, false), Rec(30, false), Rec(40, true),
      At(Do::Stop, 50)},
     {},
     "0:set-point=0 0:pump on=0 50:pump off=0",
     RunState::Ended,
     RUN_END_BY_HAND,
     0.2,
     "start@0 pump off@20-40 stop@50",
     1},
};

// Each case gets its own temporary directory and SQLite file, so no run carries over between
// cases.
class RunSequences : public ::testing::TestWithParam<RunCase> {
  protected:
    TempDir dir;
    RunStore store;
    void SetUp() override {
        std::string message;
        ASSERT_EQ(store.open(dir.file("runs.sqlite"), false, &message), 0) << message;
    }
};

TEST_P(RunSequences, CommandsStateVolumeAndEvents) {
    const RunCase& c = GetParam();
    PumpSettings settings;
    // The table's case with a gap from 30 to 80 depends on this 20 s: it gets volume for at most
    // 20 s of that gap and opens a stale stretch at 51.
    settings.staleAfterSeconds = 20;
    // The coordinator passed here is checked against the stored run below.
    RunEngine engine("C0FFEE01", &store, settings);
    Player player(engine, c.results);
    player.plan = c.plan;
    player.play(c.steps);
    EXPECT_EQ(player.commands, c.commands);
    SamplingRun run;
    ASSERT_EQ(store.loadRun(player.id, &run), 0);
    EXPECT_EQ(Runs_StateName(run.state), std::string(Runs_StateName(c.state)));
    EXPECT_EQ(run.endNote, c.endNote);
    // In the first case the records at 10 to 60 span five 10 s intervals at 10 ml/s, which gives
    // 0.5 l.
    EXPECT_NEAR(run.volumeLitres, c.litres, 1e-6);
    EXPECT_EQ(Events(store, player.id), c.events);
    EXPECT_EQ(run.alarmCount, c.alarms);
    // Unmonitored time is the length of the stale or link-lost stretch: 51-80 gives 29 s and 12-40
    // gives 28 s.
    EXPECT_NEAR(run.unmonitoredSeconds, c.unmonitored, 1e-6);
    EXPECT_EQ(run.coordinator, "C0FFEE01");
    EXPECT_EQ(run.plan.module, kPump);
}

// Case names become test names, so each must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, RunSequences, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both the engine that stops and the one that restarts open the same file path, so the second sees
// what the first stored.
class RunRestart : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = dir.file("runs.sqlite");

    // A 60 s run started at 0 with records until 30, then the program ends without a word.
    long long RunUntilThirty() {
        // The store and engine are locals and go out of scope on return with the run still running
        // and its alarm from 15 still open.
        RunStore store;
        std::string message;
        EXPECT_EQ(store.open(path, false, &message), 0) << message;
        // Default settings here, unlike the table cases.
        RunEngine engine("C0FFEE01", &store);
        Player p(engine);
        p.plan = Plan(RunEndRule::Duration, 60);
        p.play({Rec(0, false), At(Do::Plan, 0), Rec(10, true), At(Do::Alarm, 15), Rec(20, true),
                Rec(30, true)});
        return p.id;
    }
};

TEST_F(RunRestart, InTheMiddleTheRunGoesOnAndTheDownTimeIsNotMonitored) {
    long long id = RunUntilThirty();
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    RunEngine engine("C0FFEE01", &store);
    // Loading at 40 means ten seconds passed since the store last heard of the run at 30.
    ASSERT_EQ(engine.load(kNow0 + 40, kT0 + 40), 0);
    const SamplingRun* run = engine.find(id);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->state, RunState::Running);
    // Elapsed time counts from the start at 0 through the down time, so the run still ends at 60.
    EXPECT_DOUBLE_EQ(engine.elapsed(*run, kNow0 + 40), 40);
    Player p(engine);
    p.id = id;
    // The tick at 59 must send nothing; only the tick at 60 reaches the 60 s duration.
    p.play({Rec(50, true), At(Do::Tick, 59), Rec(60, true), At(Do::Tick, 60)});
    EXPECT_EQ(p.commands, "60:pump off=0");
    SamplingRun ended;
    ASSERT_EQ(store.loadRun(id, &ended), 0);
    EXPECT_EQ(ended.state, RunState::Ended);
    EXPECT_EQ(ended.endNote, RUN_END_DURATION);
    EXPECT_NEAR(ended.volumeLitres, 0.3, 1e-9); // 10-30 and 50-60
    // Only the down time 30-40 counts as unmonitored.
    EXPECT_NEAR(ended.unmonitoredSeconds, 10, 1e-9);
    EXPECT_DOUBLE_EQ(ended.runSeconds, 60);
    // The alarm open when the program ended closes where the store last heard of the run.
    EXPECT_EQ(Events(store, id), "start@0 flow alarm@15-30 program down@30-40 stop@60");
}

TEST_F(RunRestart, AfterItsEndThePumpIsSwitchedOffAtOnceAndTheRunMarkedSo) {
    long long id = RunUntilThirty();
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    RunEngine engine("C0FFEE01", &store);
    // At 500 the run's 60 s ended long ago.
    ASSERT_EQ(engine.load(kNow0 + 500, kT0 + 500), 0);
    Player p(engine);
    p.id = id;
    p.play({Rec(500, true)}); // the first record gives the address for the command
    EXPECT_EQ(p.commands, "500:pump off=0");
    SamplingRun ended;
    ASSERT_EQ(store.loadRun(id, &ended), 0);
    EXPECT_EQ(ended.state, RunState::Ended);
    EXPECT_EQ(ended.endNote, RUN_END_WHILE_DOWN);
    // The 470 s run from the last stored moment at 30 to the load at 500.
    EXPECT_NEAR(ended.unmonitoredSeconds, 470, 1e-9);
    // Only the records from 10 to 30 add volume, and the record at 500 adds nothing.
    EXPECT_NEAR(ended.volumeLitres, 0.2, 1e-9);
}

TEST_F(RunRestart, RunsOfAnotherCoordinatorAreLeftAlone) {
    long long id = RunUntilThirty();
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    // Same file, different coordinator: its load must skip runs that belong to "C0FFEE01".
    RunEngine other("BEEF0002", &store);
    ASSERT_EQ(other.load(kNow0 + 40, kT0 + 40), 0);
    EXPECT_EQ(other.find(id), nullptr);
}

TEST(RunPlans, RefusedWithAReasonAndNothingStored) {
    TempDir dir;
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(dir.file("runs.sqlite"), false, &message), 0) << message;
    RunEngine engine("C0FFEE01", &store);
    long long id = 0;
    std::string why;
    RunPlan busy = Plan(RunEndRule::Manual, 0);
    // This run occupies module kPump, so any later plan for that module is refused.
    ASSERT_EQ(engine.plan(busy, kNow0, kT0, &id, &why), 0) << why;
    struct Bad {
        const char* name;
        RunPlan plan;
    } bad[] = {
        {"same module", busy},
        {"set-point 0",
         [] {
             auto p = Plan(RunEndRule::Manual, 0);
             // Each bad plan other than the first moves to module 2, so it fails for its one named
             // reason only.
             p.module = 2;
             p.setPoint = 0;
             return p;
         }()},
        {"no duration",
         [] {
             auto p = Plan(RunEndRule::Duration, 0);
             p.module = 2;
             return p;
         }()},
        {"no volume",
         [] {
             // A negative target counts as no volume.
             auto p = Plan(RunEndRule::Volume, -1);
             p.module = 2;
             return p;
         }()},
        {"start in the past",
         [] {
             auto p = Plan(RunEndRule::Manual, 0);
             p.module = 2;
             // The start is an hour before the wall time passed to plan() below.
             p.startWall = kT0 - 3600;
             return p;
         }()},
    };
    for (const Bad& b : bad) {
        why.clear();
        // Each refusal returns -1 with a reason and must store nothing.
        EXPECT_EQ(engine.plan(b.plan, kNow0, kT0, &id, &why), -1) << b.name;
        EXPECT_FALSE(why.empty()) << b.name;
    }
    std::vector<SamplingRun> runs;
    ASSERT_EQ(store.listRuns({}, &runs), 0);
    // Only the busy run from the first plan reached the store.
    EXPECT_EQ(runs.size(), 1u);
}

TEST(RunNotes, NotesAndCalibrationsReachEndedRunsToo) {
    TempDir dir;
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(dir.file("runs.sqlite"), false, &message), 0) << message;
    RunEngine engine("C0FFEE01", &store);
    Player p(engine);
    p.plan = Plan(RunEndRule::Duration, 10);
    p.play({Rec(0, false), At(Do::Plan, 0), Rec(5, true), Rec(10, true), At(Do::Tick, 10)});
    std::string why;
    // The run ended at 10, so this calibration at 20 is added to an ended run.
    ASSERT_EQ(engine.calibrate(p.id, CalibrationPhase::Pre, 10.2, "DryCal 7", kT0 + 20, &why), 0)
        << why;
    ASSERT_EQ(engine.calibrate(p.id, CalibrationPhase::Post, 9.9, "", kT0 + 30, &why), 0) << why;
    ASSERT_EQ(engine.note(p.id, "filter \"B\" changed", kT0 + 31, &why), 0) << why;
    // Text with a line break is refused, but quotes are accepted.
    EXPECT_EQ(engine.note(p.id, "two\nlines", kT0 + 32, &why), -1);
    EXPECT_EQ(engine.note(999, "no such run", kT0 + 32, &why), -1);
    SamplingRun run;
    ASSERT_EQ(store.loadRun(p.id, &run), 0);
    EXPECT_TRUE(run.pre.present && run.post.present);
    EXPECT_DOUBLE_EQ(run.pre.flow, 10.2);
    EXPECT_EQ(run.pre.meter, "DryCal 7");
    EXPECT_DOUBLE_EQ(run.post.flow, 9.9);
    // Calibrations and notes are stored as point events at the wall times given.
    EXPECT_EQ(Events(store, p.id), "start@0 stop@10 calibration@20 calibration@30 note@31");
}

} // namespace
