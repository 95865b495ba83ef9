// `orlix runs`: the run store listed, a run shown, and its reports exported: the PDF read
// back with pdftotext (no display needed), the CSV as a spreadsheet reads it.
#include "orlix_run.h"

#include "cli/run_json.h"
#include "pumps/run_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

constexpr double kT0 = 1797429600.0; // 2026-12-16 14:00:00 UTC

// A store with one ended run: 10 ml/s for 60 s, an alarm, a stale stretch, both calibrations.
long long MakeRun(const std::string& path) {
    RunStore store;
    std::string message;
    EXPECT_EQ(store.open(path, false, &message), 0) << message;
    RunEngine engine("C0FFEE01", &store);
    // Feeds one record at offset at, with wall time kT0 + at. Every command the engine queues is
    // answered with result 0. A second pass answers any command queued while the first batch was
    // answered. tick then runs the engine's timed steps, their commands are answered too, and
    // flush writes the state to the store.
    auto record = [&](double at, bool on) {
        KTR218Record r{};
        // Same identity as plan.module, so every record belongs to the planned module.
        r.identity = 0x3412CDAB00000001ull;
        r.networkAddress = 7;
        r.status = on ? 1 : 0;
        r.flowRate = 10;
        r.setPoint = 10;
        engine.onRecord(r, at, kT0 + at);
        for (int i = 0; i < 2; ++i)
            for (const RunCommand& c : engine.takeCommands())
                engine.onCommandResult(c, 0, at, kT0 + at);
        engine.tick(at, kT0 + at);
        for (const RunCommand& c : engine.takeCommands())
            engine.onCommandResult(c, 0, at, kT0 + at);
        engine.flush(kT0 + at);
    };
    RunPlan plan;
    plan.module = 0x3412CDAB00000001ull;
    plan.moduleName = "Hall A";
    plan.setPoint = 10;
    plan.durationSeconds = 60;
    long long id = 0;
    // The module is seen once, with its pump off, before the run is planned at offset 0.
    record(0, false);
    EXPECT_EQ(engine.plan(plan, 0, kT0, &id, &message), 0) << message;
    std::string why;
    // The pre-run calibration of 10.0 names its device, and the PDF must show that label.
    EXPECT_EQ(engine.calibrate(id, CalibrationPhase::Pre, 10.0, "DryCal 7", kT0, &why), 0);
    // Records come every 10 s from 0 to 50. The alarm raised at 20 and cleared at 40 is what list,
    // show and the PDF report as "flow alarm".
    for (double at = 0; at < 60; at += 10) {
        if (at == 20) engine.onModuleEvent(PumpEventKind::AlarmRaised, plan.module, at, kT0 + at);
        if (at == 40) engine.onModuleEvent(PumpEventKind::AlarmCleared, plan.module, at, kT0 + at);
        record(at, true);
    }
    // The record at offset 60 reaches the planned 60 s, so the run ends there.
    record(60, true);
    // The post-run calibration comes at 90 s, after the end. (10.8 - 10.0) / 10.0 gives the +8.00
    // % that show prints as flagged.
    EXPECT_EQ(engine.calibrate(id, CalibrationPhase::Post, 10.8, "", kT0 + 90, &why), 0);
    return id;
}

// Each test gets a fresh directory and store path. TZ is UTC0, so times print with a +00:00
// offset.
class OrlixRuns : public ::testing::Test {
  protected:
    TempDir dir;
    // dir is declared before store, so it is built first and dir.file can be called here. Swapping
    // the two members would call file on an unbuilt object.
    std::string store = dir.file("runs.sqlite");
    ScopedEnv tz{"TZ", "UTC0"};
};

TEST_F(OrlixRuns, ListShowsTheRunWithItsVerdict) {
    long long id = MakeRun(store);
    OrlixRun r = RunOrlix({"runs", "--store", store, "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The id is searched with a trailing blank, as a column of its own.
    EXPECT_NE(r.out.find(std::to_string(id) + " "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ABCD1234"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("flagged"), std::string::npos) << r.out; // 8 % apart
    r = RunOrlix({"runs", "--store", store, "show", std::to_string(id)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2026-12-16T14:00:00+00:00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("difference +8.00 %: flagged"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("flow alarm"), std::string::npos) << r.out;
}

TEST_F(OrlixRuns, ExportWritesAPdfThatSaysTimesVolumesAndVerdict) {
    // std::system returns nonzero when pdftotext cannot run, so the test is skipped rather than
    // failed.
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    long long id = MakeRun(store);
    const std::string pdf = dir.file("run.pdf"), csv = dir.file("run.csv");
    // No display: the PDF is drawn on the offscreen platform.
    OrlixRun r = RunProgram(
        "orlix",
        {"runs", "--store", store, "export", std::to_string(id), "--pdf", pdf, "--csv", csv},
        {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"WAYLAND_DISPLAY", ""}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = dir.file("run.txt");
    // The paths are single-quoted for the shell. -layout keeps the page's columns, so each label
    // stays on the same line as its value.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
    std::string t = ReadFile(text);
    for (const char* expected : {"Sampling run", "ABCD1234 (Hall A)", "2026-12-16T14:00:00+00:00",
                                 "2026-12-16T14:01:00+00:00", "0.500 l", "0.624 l", "flagged",
                                 "DryCal 7", "flow alarm", "Flow"})
        EXPECT_NE(t.find(expected), std::string::npos) << expected << " in\n" << t;
    std::string c = ReadFile(csv);
    // The CSV holds key and value rows: texts are quoted, and numbers are bare with four decimals.
    EXPECT_NE(c.find("\"calibration_verdict\",\"flagged\""), std::string::npos) << c;
    EXPECT_NE(c.find("\"volume_integrated_l\",0.5000"), std::string::npos) << c;
}

TEST_F(OrlixRuns, RefusalsSayWhy) {
    MakeRun(store);
    // The store holds one run, so 99 names none.
    OrlixRun r = RunOrlix({"runs", "--store", store, "show", "99"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("there is no run 99"), std::string::npos) << r.err;
    // An export with no output file is refused, and the reason names --csv.
    r = RunOrlix({"runs", "--store", store, "export", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--csv"), std::string::npos) << r.err;
    // A store path that does not exist is refused, and the message names the file.
    r = RunOrlix({"runs", "--store", dir.file("none.sqlite"), "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.sqlite"), std::string::npos) << r.err;
}

// A row for RunJson_ParseSet, where ok stands for a return of 0.
struct SetCase {
    const char* name;
    const char* payload;
    bool ok;
    const char* said; // the end rule, "stop", or a piece of the reason
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

// A start with no duration_s or volume_l means the manual end rule. Two top-level commands, a bare
// word and an empty payload all get reasons containing "expected".
const SetCase kSetCases[] = {
    {"StartForADuration", R"({"start": {"setpoint": 12.5, "duration_s": 3600}})", true, "duration"},
    {"StartForAVolume", R"({"start": {"setpoint": 12.5, "volume_l": 40}})", true, "volume"},
    {"StartUntilStopped", R"({"start": {"setpoint": 12.5}})", true, "manual"},
    {"Stop", R"({"stop": true})", true, "stop"},
    {"StopFalse", R"({"stop": false})", false, "must be true"},
    {"BothEnds", R"({"start": {"setpoint": 1, "duration_s": 9, "volume_l": 1}})", false,
     "not both"},
    {"NoSetPoint", R"({"start": {"duration_s": 9}})", false, "setpoint"},
    {"SetPointAsText", R"({"start": {"setpoint": "12"}})", false, "must be a number"},
    {"UnknownField", R"({"start": {"setpoint": 1, "speed": 2}})", false, "unknown field"},
    {"TwoCommands", R"({"start": {"setpoint": 1}, "stop": true})", false, "expected"},
    {"NotJson", "start", false, "expected"},
    {"Empty", "", false, "expected"},
};

class RunSetCommands : public ::testing::TestWithParam<SetCase> {};

TEST_P(RunSetCommands, ParsedOrRefusedWithAReason) {
    const SetCase& c = GetParam();
    RunSetCommand cmd;
    std::string reason;
    ASSERT_EQ(RunJson_ParseSet(c.payload, &cmd, &reason) == 0, c.ok) << reason;
    // A refusal compares its reason, a stop compares the text "stop", and a start compares the
    // name of its plan's end rule.
    std::string said = !c.ok ? reason : cmd.stop ? "stop" : Runs_EndRuleName(cmd.plan.endRule);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Table, RunSetCommands, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
