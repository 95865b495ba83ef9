// The module-state model over sequences of records and clock steps.
#include "pumps/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every record in Play carries this one identity, so all steps act on a single module.
constexpr uint64_t kPump = 0x1122334455667788ull;

// One step of a sequence: a record (pump on/off, flow, set-point) or only the clock moving.
struct Step {
    // Seconds on the model's clock; Play truncates this to whole seconds when it writes events.
    double at;
    bool record;
    bool on = false;
    float flow = 0;
    float setPoint = 0;
};
Step Rec(double at, bool on, float flow, float setPoint) {
    return Step{at, true, on, flow, setPoint};
}
Step Tick(double at) {
    return Step{at, false};
}

// Status 1 means running and 0 means stopped; every other field stays zero.
KTR218Record MakeRecord(uint64_t identity, bool on, float flow, float setPoint) {
    KTR218Record r{};
    r.identity = identity;
    r.status = on ? 1 : 0;
    r.flowRate = flow;
    r.setPoint = setPoint;
    return r;
}

// Runs the steps and writes the events as "time:name" joined by blanks.
std::string Play(PumpModel& model, const std::vector<Step>& steps) {
    // Events from all steps collect in one vector, so they appear in the order they were raised.
    std::vector<PumpEvent> events;
    for (const Step& s : steps) {
        if (s.record)
            model.onRecord(MakeRecord(kPump, s.on, s.flow, s.setPoint), s.at, &events);
        else
            model.tick(s.at, &events);
    }
    std::string out;
    for (const PumpEvent& e : events) {
        if (!out.empty()) out += ' ';
        out += std::to_string(static_cast<int>(e.at)) + ":" + Pumps_EventName(e.kind);
    }
    return out;
}

struct EventCase {
    const char* name;
    std::vector<Step> steps;
    const char* events;
};

// Defaults: stale after 60 s, tolerance 5 %, hold 30 s.
const EventCase kEventCases[] = {
    {"SteadyFlowNoEvents", {Rec(0, true, 10, 10), Rec(20, true, 10.4f, 10), Tick(40)}, ""},
    {"StaleAfterTheLimitNotAt", {Rec(0, true, 10, 10), Tick(60), Tick(61)}, "61:stale"},
    {"StaleThenReportingAgain",
     {Rec(0, true, 10, 10), Tick(70), Rec(80, true, 10, 10)},
     "70:stale 80:reporting"},
    {"AlarmAfterTheHoldNotBefore", {Rec(0, true, 8, 10), Tick(29), Tick(30), Tick(31)}, "31:alarm"},
    {"AlarmRaisedByARecordPastTheHold", {Rec(0, true, 12, 10), Rec(45, true, 12, 10)}, "45:alarm"},
    {"DeviationBrokenByAGoodRecordStartsAgain",
     {Rec(0, true, 8, 10), Rec(20, true, 10, 10), Rec(25, true, 8, 10), Tick(50), Tick(56)},
     "56:alarm"},
    {"AlarmClearedWhenFlowReturns",
     {Rec(0, true, 8, 10), Tick(31), Rec(40, true, 9.6f, 10)},
     "31:alarm 40:alarm cleared"},
    {"AlarmClearedWhenPumpStops",
     {Rec(0, true, 8, 10), Tick(31), Rec(40, false, 0, 10)},
     "31:alarm 40:alarm cleared"},
    {"PumpOffIsNeverInAlarm", {Rec(0, false, 0, 10), Tick(59)}, ""},
    {"ZeroSetPointIsNotWatched", {Rec(0, true, 5, 0), Tick(59)}, ""},
    {"FlowThatIsNotANumberIsOut", {Rec(0, true, NAN, 10), Tick(31)}, "31:alarm"},
    {"StaleModuleRaisesNoAlarmFromOldValues",
     {Rec(0, true, 8, 10), Tick(61), Tick(90)},
     "61:stale"},
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

// Stale is raised only when the gap exceeds the limit, so at 60 s nothing happens and at 61 s it
// does. An alarm needs a deviation beyond 5 % that lasts longer than the hold, so flow 8 against
// 10 (-20 %) alarms at 31 but not at 30. A good record restarts the hold, so a deviation starting
// at 25 alarms at 56. A stale module raises no alarm from old values, even past the hold.
class ModelEvents : public testing::TestWithParam<EventCase> {};

// A fresh model for each row keeps the sequences independent.
TEST_P(ModelEvents, Sequence) {
    PumpModel model;
    EXPECT_EQ(Play(model, GetParam().steps), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Pumps, ModelEvents, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& info) {
                             return std::string(info.param.name);
                         });

struct TotalsCase {
    const char* name;
    std::vector<Step> steps;
    double litres;
    double runSeconds;
};

// Flow in ml/s: 10 ml/s for 100 s is one litre.
const TotalsCase kTotalsCases[] = {
    {"OnForAHundredSeconds",
     {Rec(0, true, 10, 10), Rec(50, true, 10, 10), Rec(100, true, 10, 10)},
     1.0,
     100},
    {"EachSpanAtThePreviousFlow",
     {Rec(0, true, 10, 10), Rec(10, true, 20, 10), Rec(20, true, 0, 10)},
     0.3,
     20},
    {"OffSpansCountNothing",
     {Rec(0, false, 0, 10), Rec(50, true, 10, 10), Rec(60, false, 0, 10), Rec(100, false, 0, 10)},
     0.1,
     10},
    {"GapCountsAtMostTheStaleLimit", {Rec(0, true, 10, 10), Rec(600, true, 10, 10)}, 0.6, 60},
    {"NegativeOrBadFlowSamplesNothing",
     {Rec(0, true, -5, 10), Rec(10, true, NAN, 10), Rec(20, true, 1, 10)},
     0.0,
     20},
    {"ClockGoingBackCountsNothing", {Rec(10, true, 10, 10), Rec(5, true, 10, 10)}, 0.0, 0},
};

void PrintTo(const TotalsCase& c, std::ostream* os) {
    *os << c.name;
}

// Volume adds each span at the flow of the record that opened it, divided by 1000. For example, 0
// to 10 s at 10 ml/s is 100 ml and 10 to 20 s at 20 ml/s is 200 ml, 0.3 litres in all. Spans while
// off add nothing, and a gap counts at most the stale limit (60 s × 10 ml/s = 0.6 l). Negative or
// NaN flow adds no volume but still adds run time, and a clock going backwards adds neither.
class ModelTotals : public testing::TestWithParam<TotalsCase> {};

TEST_P(ModelTotals, VolumeAndRunTime) {
    PumpModel model;
    Play(model, GetParam().steps);
    // The module exists after its first record, so null here means the record was not taken.
    const PumpModule* m = model.find(kPump);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->volumeLitres, GetParam().litres, 1e-6);
    EXPECT_NEAR(m->runSeconds, GetParam().runSeconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Pumps, ModelTotals, testing::ValuesIn(kTotalsCases),
                         [](const testing::TestParamInfo<TotalsCase>& info) {
                             return std::string(info.param.name);
                         });

// Once kMaxModules modules exist, a record for a new identity is refused with nullptr, while known
// identities are still accepted.
TEST(PumpModel, TwentyModulesAtMostAndResetOfOneModulesTotals) {
    PumpModel model;
    for (uint64_t i = 1; i <= PumpModel::kMaxModules; ++i)
        ASSERT_NE(model.onRecord(MakeRecord(i, true, 10, 10), 0), nullptr);
    EXPECT_EQ(model.onRecord(MakeRecord(99, true, 10, 10), 0), nullptr);
    EXPECT_EQ(model.modules().size(), static_cast<size_t>(PumpModel::kMaxModules));
    model.onRecord(MakeRecord(1, true, 10, 10), 100);
    model.onRecord(MakeRecord(2, true, 10, 10), 100);
    // Resetting clears module 1's volume but not its record count, and leaves module 2 unchanged.
    model.resetTotals(1);
    EXPECT_EQ(model.find(1)->volumeLitres, 0.0);
    EXPECT_EQ(model.find(1)->records, 2);
    EXPECT_NEAR(model.find(2)->volumeLitres, 0.6, 1e-9); // 60 s counted of the 100 s gap
}

TEST(PumpModel, SettingsChangeTheRules) {
    PumpSettings s;
    s.staleAfterSeconds = 5;
    s.alarmTolerancePercent = 20;
    s.alarmHoldSeconds = 0;
    // At 20 % tolerance, flow 8.5 (-15 %) is fine and 7.9 (-21 %) is out from 1 s on. A hold of 0
    // still needs time to pass, so the alarm comes at 2. Stale follows at 8, because 6 s exceeds
    // 5.
    PumpModel model(s);
    EXPECT_EQ(Play(model, {Rec(0, true, 8.5f, 10), Rec(1, true, 7.9f, 10), Rec(2, true, 7.9f, 10),
                           Tick(8)}),
              "2:alarm 8:stale");
}

TEST(PumpSettings, OutOfRangeValuesAreRefused) {
    PumpSettings out;
    out.staleAfterSeconds = 42;
    // Each field is refused at its bounds: stale 0 or NaN, tolerance 0 or 101, and hold negative
    // or infinite.
    for (PumpSettings bad :
         {PumpSettings{0, 5, 30}, PumpSettings{NAN, 5, 30}, PumpSettings{60, 0, 30},
          PumpSettings{60, 101, 30}, PumpSettings{60, 5, -1}, PumpSettings{60, 5, INFINITY}})
        EXPECT_EQ(Pumps_CheckSettings(bad, &out), -1);
    // A refused setting leaves the output untouched.
    EXPECT_EQ(out.staleAfterSeconds, 42);
    // Accepted settings are copied to the output, including a fractional tolerance.
    EXPECT_EQ(Pumps_CheckSettings(PumpSettings{120, 2.5, 10}, &out), 0);
    EXPECT_EQ(out.alarmTolerancePercent, 2.5);
}

} // namespace
