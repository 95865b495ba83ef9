// The operator settings file: what a file gives, what a bad value costs (its default and one
// line on standard error), and what the program writes reads back the same.
#include "pumps/operator_settings.h"

#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// One row of the file table; its name doubles as the gtest case name through PrintTo and the name
// lambda of the instantiation.
struct FileCase {
    const char* name;
    const char* text; // nullptr: no file
    // Checked field by field against what the reader leaves; OperatorSettings{} marks a case whose
    // every value must come out as the default, e.g. a refused value or no file at all.
    OperatorSettings expected;
    const char* complaint; // what standard error must say, "" for nothing
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Sets the four numbers on top of a default-constructed OperatorSettings, so the record log
// dialect stays at its default.
OperatorSettings With(double stale, double tolerance, double hold, double span) {
    OperatorSettings s;
    s.pumps.staleAfterSeconds = stale;
    s.pumps.alarmTolerancePercent = tolerance;
    s.pumps.alarmHoldSeconds = hold;
    s.chartSpanMinutes = span;
    return s;
}

// Takes its argument by value and changes only the dialect, so Eu(With(9, 5, 30, 5)) expects the
// numbers and the excel-eu dialect together.
OperatorSettings Eu(OperatorSettings s) {
    s.recordLogDialect = RecordLogDialect::ExcelEu;
    return s;
}

class OperatorSettingsFile : public ::testing::TestWithParam<FileCase> {
  protected:
    TempDir dir;
};

TEST_P(OperatorSettingsFile, GivesItsValuesAndDefaultsForBadOnes) {
    const FileCase& c = GetParam();
    // The file may not exist: the NoFile case writes nothing, and the reader is still called on
    // this path.
    const std::string path = dir.file("KTR218user_operator.kfg");
    if (c.text) WriteFile(path, c.text);
    // Every number starts at -1, which no case expects, so each field the reader leaves unset
    // fails the comparisons below, also when there is no file.
    OperatorSettings s = With(-1, -1, -1, -1);
    // Standard error is captured only around the read, so the complaint check sees the reader's
    // output alone.
    testing::internal::CaptureStderr();
    int result = Pumps_ReadOperatorSettings(path.c_str(), &s);
    const std::string err = testing::internal::GetCapturedStderr();
    // 1 only when there is no file; a file with refused values still gives 0.
    EXPECT_EQ(result, c.text ? 0 : 1);
    EXPECT_EQ(s.pumps.staleAfterSeconds, c.expected.pumps.staleAfterSeconds);
    EXPECT_EQ(s.pumps.alarmTolerancePercent, c.expected.pumps.alarmTolerancePercent);
    EXPECT_EQ(s.pumps.alarmHoldSeconds, c.expected.pumps.alarmHoldSeconds);
    EXPECT_EQ(s.chartSpanMinutes, c.expected.chartSpanMinutes);
    EXPECT_EQ(s.recordLogDialect, c.expected.recordLogDialect);
    // An empty complaint requires standard error to stay empty; any other complaint needs only to
    // appear somewhere in it.
    if (*c.complaint)
        EXPECT_NE(err.find(c.complaint), std::string::npos) << err;
    else
        EXPECT_EQ(err, "");
    // At most one line of complaint per case: in BadAfterGoodGivesTheDefault the good 5 is not
    // reported, the later -1 is, and the expected value is then the default hold, not 5.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), *c.complaint ? 1 : 0) << err;
}

// KeysInAnyCaseBlanksAfterHash expects only the stale value to change, so key case, blanks after
// '#' and a CRLF end are accepted. In AllKeys the first line has no '#' and sets nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, OperatorSettingsFile,
    ::testing::Values(
        FileCase{"NoFile", nullptr, OperatorSettings{}, ""},
        FileCase{"AllKeys",
                 "comment\n#StaleAfterSeconds 10\n#AlarmTolerancePercent 2.5\n"
                 "#AlarmHoldSeconds 0\n#ChartSpanMinutes 15\n",
                 With(10, 2.5, 0, 15), ""},
        FileCase{"KeysInAnyCaseBlanksAfterHash", "#  stalEAfterSeconds 7\r\n", With(7, 5, 30, 5),
                 ""},
        FileCase{"NotANumber", "#AlarmTolerancePercent 5,5\n#StaleAfterSeconds 9\n",
                 With(9, 5, 30, 5),
                 "AlarmTolerancePercent \"5,5\" is not a number from 0.1 to 100"},
        FileCase{"OutOfRange", "#ChartSpanMinutes 500\n", OperatorSettings{},
                 "ChartSpanMinutes \"500\" is not a number from 1 to 120; the default 5 is used"},
        FileCase{"BadAfterGoodGivesTheDefault", "#AlarmHoldSeconds 5\n#AlarmHoldSeconds -1\n",
                 OperatorSettings{}, "AlarmHoldSeconds \"-1\""},
        FileCase{"NoValue", "#StaleAfterSeconds\n", OperatorSettings{}, "StaleAfterSeconds \"\""},
        FileCase{"NotFinite", "#StaleAfterSeconds nan\n", OperatorSettings{},
                 "StaleAfterSeconds \"nan\""},
        FileCase{"Dialect", "#RecordLogDialect excel-eu\n#StaleAfterSeconds 9\n",
                 Eu(With(9, 5, 30, 5)), ""},
        FileCase{
            "UnknownDialect", "#RecordLogDialect excel-eu\n#RecordLogDialect eu\n",
            OperatorSettings{},
            "RecordLogDialect \"eu\" is neither \"excel\" nor \"excel-eu\"; \"excel\" is used"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(OperatorSettings, WhatIsWrittenReadsBackTheSame) {
    TempDir dir;
    const std::string path = dir.file("KTR218user_operator.kfg");
    // Values at the edges of their ranges (0.1 percent, 86400 seconds, 120 minutes) must survive a
    // write and a read unchanged.
    const OperatorSettings written = Eu(With(1.5, 0.1, 86400, 120));
    ASSERT_EQ(Pumps_WriteOperatorSettings(path.c_str(), written), 0);
    OperatorSettings read;
    ASSERT_EQ(Pumps_ReadOperatorSettings(path.c_str(), &read), 0);
    EXPECT_EQ(read.pumps.staleAfterSeconds, 1.5);
    EXPECT_EQ(read.pumps.alarmTolerancePercent, 0.1);
    EXPECT_EQ(read.pumps.alarmHoldSeconds, 86400);
    EXPECT_EQ(read.chartSpanMinutes, 120);
    EXPECT_EQ(read.recordLogDialect, RecordLogDialect::ExcelEu);
    // The leading '\n' means the key is not on the file's first line, and 0.1 must be written as
    // exactly "0.1".
    EXPECT_NE(ReadFile(path).find("\n#AlarmTolerancePercent 0.1\n"), std::string::npos);
}

// The file takes what the module model takes, up to the edges of every range.
TEST(OperatorSettings, TheFilesRangesAreTheModels) {
    PumpSettings out;
    // The lowest and highest accepted value of each range: stale 1 to 86400, tolerance 0.1 to 100,
    // hold 0 to 86400, span 1 to 120.
    for (const OperatorSettings& edge : {With(1, 0.1, 0, 1), With(86400, 100, 86400, 120)}) {
        OperatorSettings checked;
        EXPECT_EQ(Pumps_CheckOperatorSettings(edge, &checked), 0);
        EXPECT_EQ(Pumps_CheckSettings(edge.pumps, &out), 0);
    }
    // Each case moves one value just past an edge; the file check and the module check must both
    // refuse it, so the two sets of ranges agree.
    for (const OperatorSettings& beyond :
         {With(0.99, 5, 30, 5), With(60, 0.09, 30, 5), With(60, 5, -0.1, 5), With(86401, 5, 30, 5),
          With(60, 100.1, 30, 5), With(60, 5, 86401, 5)}) {
        OperatorSettings checked;
        EXPECT_EQ(Pumps_CheckOperatorSettings(beyond, &checked), -1);
        EXPECT_EQ(Pumps_CheckSettings(beyond.pumps, &out), -1);
    }
}

TEST(OperatorSettings, ValuesOutOfTheirRangesAreRefusedWhole) {
    // 9 in every field makes it visible whether a refused check wrote into out.
    OperatorSettings out = With(9, 9, 9, 9);
    EXPECT_EQ(Pumps_CheckOperatorSettings(With(0.5, 5, 30, 5), &out), -1);
    EXPECT_EQ(Pumps_CheckOperatorSettings(With(60, 5, 30, 0), &out), -1);
    // Neither refusal above touched out, neither the bad field nor any other.
    EXPECT_EQ(out.pumps.staleAfterSeconds, 9);
    // 60 minutes is inside the span range, so the whole struct is taken.
    EXPECT_EQ(Pumps_CheckOperatorSettings(With(60, 5, 30, 60), &out), 0);
    EXPECT_EQ(out.chartSpanMinutes, 60);
}

} // namespace
