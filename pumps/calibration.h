#pragma once
// Flow calibration of a sampling run: before and after the run the operator reads the flow on
// a reference flow meter with the pump at the run's set-point. The two readings tell whether
// the pump held its flow through the run, and their mean times the run time is the sampled
// volume as a lab reports it.
//
//   difference % = (post - pre) / pre x 100
//   verdict      = within when |difference| <= 5 %, flagged beyond it; exactly 5 % (to a
//                  millionth of a percent, so that 1.00 -> 1.05 is not flagged by rounding) is
//                  within
//   volume (l)   = (pre + post) / 2 [ml/s] x run time [s] / 1000
#include <string>

enum { CALIBRATION_METER_MAX = 64 }; // characters of a meter's name or serial number

constexpr double kCalibrationLimitPercent = 5.0;

enum class CalibrationPhase { Pre, Post };
const char* Calibration_PhaseName(CalibrationPhase phase); // "pre", "post"

struct Calibration {
    bool present = false;
    double flow = 0;     // ml/s read on the reference meter
    double setPoint = 0; // ml/s, the set-point the pump ran at while it was read
    double wall = 0;     // when it was entered (seconds since 1970, UTC)
    std::string meter;   // the meter's name or serial number, may be empty
};

enum class CalibrationVerdict {
    Missing, // neither reading
    Partial, // only one of them: no verdict yet
    Within,  // the two differ by at most 5 %
    Flagged, // by more
};
// "no calibration", "incomplete", "within 5 %", "flagged"
const char* Calibration_VerdictText(CalibrationVerdict verdict);

struct CalibrationSummary {
    CalibrationVerdict verdict = CalibrationVerdict::Missing;
    double differencePercent = 0; // (post - pre) / pre x 100, with both readings
    double meanFlow = 0;          // ml/s: the mean of both, or the one reading there is
    bool hasMean = false;
};

// 0, or -1 with a reason when a reading cannot be taken: a flow that is not a positive finite
// number, or a meter text too long or with control characters.
int Calibration_Check(double flow, const std::string& meter, std::string* reason);

CalibrationSummary Calibration_Summarize(const Calibration& pre, const Calibration& post);

// The volume in litres of the mean calibrated flow over runSeconds; -1 without a mean flow.
double Calibration_Volume(const CalibrationSummary& summary, double runSeconds);
