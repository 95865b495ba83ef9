#pragma once
// The report of one run, as a CSV file and as a PDF document (its drawing lives in the
// platform, platform/report_pdf.h; this part says what goes into it).
//
// The CSV file holds four blocks, each with its header line, separated by an empty line:
// the summary ("field,value"), the calibrations, the events and the samples. Times are local
// ISO 8601 with their offset, numbers have a '.' decimal point, text is quoted with its quotes
// doubled: a spreadsheet opens it as it is.
#include "platform/report_pdf.h"
#include "pumps/run_store.h"

#include <string>
#include <vector>

struct RunReport {
    SamplingRun run;
    std::vector<RunEvent> events;
    std::vector<RunSample> samples;
    CalibrationSummary calibration;
    double calibratedLitres = -1; // mean calibrated flow x run time; -1 without a calibration
};

// 0; 1 when the store has no such run; -1 (store error).
int RunReport_Load(RunStore& store, long long id, RunReport* report);
// The report of a run as it is in memory (a run under way).
RunReport RunReport_Make(const SamplingRun& run, std::vector<RunEvent> events,
                         std::vector<RunSample> samples);

// "2026-12-16T14:03:55+01:00"; "" for a time of 0 (not yet).
std::string RunReport_Time(double wall);
// The module's serial number text ("AB12CD34").
std::string RunReport_Serial(uint64_t module);
// Seconds as "1 h 02 min 05 s", "3 min 20 s", "12 s".
std::string RunReport_Duration(double seconds);

std::string RunReport_Csv(const RunReport& report);
// tolerancePercent: the flow alarm's band drawn around the set-point.
PdfDocument RunReport_Pdf(const RunReport& report, double tolerancePercent);
// "name: value" lines of the summary, for `orlix runs show`.
std::vector<std::pair<std::string, std::string>> RunReport_Fields(const RunReport& report);
