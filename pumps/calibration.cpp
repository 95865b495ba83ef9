/*
 * Turns the pre-run and post-run flow readings into a verdict and a sampled volume.
 * Calibration_Check vets one reading before it is kept, Calibration_Summarize compares the two
 * readings, and Calibration_Volume multiplies the summary's mean flow by the run time, so it needs
 * a summary from Calibration_Summarize.
 */
#include "pumps/calibration.h"

#include <cmath>

namespace {

// Readings entered as 1.00 and 1.05 differ by 5.000000000000004 % in binary arithmetic.
constexpr double kLimitSlackPercent = 1e-6;

} // namespace

const char* Calibration_PhaseName(CalibrationPhase phase) {
    return phase == CalibrationPhase::Pre ? "pre" : "post";
}

const char* Calibration_VerdictText(CalibrationVerdict verdict) {
    switch (verdict) {
    case CalibrationVerdict::Missing:
        return "no calibration";
    case CalibrationVerdict::Partial:
        return "incomplete";
    case CalibrationVerdict::Within:
        return "within 5 %";
    case CalibrationVerdict::Flagged:
        return "flagged";
    }
    // Reached only by a value outside the four enumerators, such as one cast from an int.
    return "";
}

int Calibration_Check(double flow, const std::string& meter, std::string* reason) {
    if (!std::isfinite(flow) || flow <= 0) {
        *reason = "the flow read on the meter must be a number above 0";
        return -1;
    }
    if (meter.size() > CALIBRATION_METER_MAX) {
        *reason = "the meter's name is longer than 64 characters";
        return -1;
    }
    // Bytes are read as unsigned char, so bytes above 0x7F (UTF-8) pass; only bytes below 0x20 and
    // DEL are refused.
    for (unsigned char c : meter)
        if (c < 0x20 || c == 0x7F) {
            *reason = "the meter's name holds a control character";
            return -1;
        }
    return 0;
}

CalibrationSummary Calibration_Summarize(const Calibration& pre, const Calibration& post) {
    CalibrationSummary s;
    if (!pre.present && !post.present) return s;
    s.hasMean = true;
    // With one reading, the mean is that reading and differencePercent stays 0, so
    // Calibration_Volume still gives a volume for a Partial summary.
    if (!pre.present || !post.present) {
        s.verdict = CalibrationVerdict::Partial;
        s.meanFlow = pre.present ? pre.flow : post.flow;
        return s;
    }
    s.meanFlow = (pre.flow + post.flow) / 2.0;
    s.differencePercent = (post.flow - pre.flow) / pre.flow * 100.0;
    // Example: pre 2.0 and post 1.8 give -10 %, which is flagged; -5 % is within, as is +5 %.
    bool within = std::fabs(s.differencePercent) <= kCalibrationLimitPercent + kLimitSlackPercent;
    s.verdict = within ? CalibrationVerdict::Within : CalibrationVerdict::Flagged;
    return s;
}

double Calibration_Volume(const CalibrationSummary& summary, double runSeconds) {
    if (!summary.hasMean || !std::isfinite(runSeconds) || runSeconds < 0) return -1;
    return summary.meanFlow * runSeconds / 1000.0;
}
