// Calibration arithmetic: the difference between the readings before and after a run, the
// verdict at, within and beyond 5 %, and the volume from the mean calibrated flow.
#include "pumps/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// The difference is (post - pre) / pre × 100 and the mean is the average of the readings entered,
// so pre 10 and post 10.4 give 4 % and 10.2.
struct VerdictCase {
    const char* name;
    double pre, post; // 0: not entered
    CalibrationVerdict verdict;
    double difference; // %
    double mean;       // ml/s
};

// Only a flow above zero counts as entered; zero or less gives a reading marked not present.
Calibration Reading(double flow) {
    Calibration c;
    c.present = flow > 0;
    c.flow = flow;
    return c;
}

// Lets googletest name a failing row by its name rather than printing its bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

// Exactly ±5 % is within, and 5.001 % is flagged. With one reading the difference stays 0 and the
// mean is that reading; with none, both are 0.
const VerdictCase kVerdicts[] = {
    {"Same", 10, 10, CalibrationVerdict::Within, 0, 10},
    {"WithinUp", 10, 10.4, CalibrationVerdict::Within, 4, 10.2},
    {"ExactlyFivePercentUpIsWithin", 1.0, 1.05, CalibrationVerdict::Within, 5, 1.025},
    {"ExactlyFivePercentDownIsWithin", 20, 19, CalibrationVerdict::Within, -5, 19.5},
    {"JustBeyondFivePercentIsFlagged", 100, 105.001, CalibrationVerdict::Flagged, 5.001, 102.5005},
    {"FarDownIsFlagged", 10, 8, CalibrationVerdict::Flagged, -20, 9},
    {"OnlyPreIsIncomplete", 10, 0, CalibrationVerdict::Partial, 0, 10},
    {"OnlyPostIsIncomplete", 0, 12, CalibrationVerdict::Partial, 0, 12},
    {"NoneIsMissing", 0, 0, CalibrationVerdict::Missing, 0, 0},
};

class CalibrationVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(CalibrationVerdicts, DifferenceVerdictAndMean) {
    const VerdictCase& c = GetParam();
    CalibrationSummary s = Calibration_Summarize(Reading(c.pre), Reading(c.post));
    EXPECT_EQ(s.verdict, c.verdict) << Calibration_VerdictText(s.verdict);
    EXPECT_NEAR(s.differencePercent, c.difference, 1e-9);
    EXPECT_NEAR(s.meanFlow, c.mean, 1e-9);
    // Every verdict except Missing has a mean.
    EXPECT_EQ(s.hasMean, c.verdict != CalibrationVerdict::Missing);
}

// The row names become the names of the cases, so each must be unique and made only of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, CalibrationVerdicts, ::testing::ValuesIn(kVerdicts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Calibration, VolumeIsMeanFlowTimesRunTime) {
    CalibrationSummary s = Calibration_Summarize(Reading(10), Reading(12));
    // The mean flow is 11 ml/s, and 11 × 3600 = 39600 ml, returned as 39.6 litres.
    EXPECT_DOUBLE_EQ(Calibration_Volume(s, 3600), 39.6); // 11 ml/s for an hour
    // With no readings there is no mean, and the volume is -1.
    EXPECT_EQ(Calibration_Volume(Calibration_Summarize({}, {}), 3600), -1);
}

TEST(Calibration, ReadingsThatCannotBeTakenAreRefused) {
    std::string why;
    // Zero, negative, NaN and infinite flows are all refused.
    for (double flow : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(Calibration_Check(flow, "", &why), -1) << flow;
    // A meter name of 65 characters is refused, and so is one with a line break.
    EXPECT_EQ(Calibration_Check(1, std::string(65, 'x'), &why), -1);
    EXPECT_EQ(Calibration_Check(1, "meter\n2", &why), -1);
    EXPECT_EQ(Calibration_Check(1, "DryCal DC-Lite 1234", &why), 0);
}

} // namespace
