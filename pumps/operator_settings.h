#pragma once
// The operator's thresholds, kept in a "#KEY value" file of their own (the program's
// configuration file keeps its fixed format):
//
//   #StaleAfterSeconds 60        a module without a record for longer is stale (1 - 86400)
//   #AlarmTolerancePercent 5     flow alarm: deviation from the set-point allowed (0.1 - 100)
//   #AlarmHoldSeconds 30         flow alarm: how long the deviation must last (0 - 86400)
//   #ChartSpanMinutes 5          span of the flow chart (1 - 120)
//   #RecordLogDialect excel      the record log's CSV: "excel" (',' and '.') or "excel-eu"
//                                (';' and ',')
//
// Numbers with '.' as decimal point; other lines are comments.
#include "pumps/model.h"
#include "pumps/record_log.h"

struct OperatorSettings {
    PumpSettings pumps;
    double chartSpanMinutes = 5.0;
    RecordLogDialect recordLogDialect = RecordLogDialect::Excel;
};

// Fills out with in when every value is finite and within its range: 0; else -1, out unchanged.
int Pumps_CheckOperatorSettings(const OperatorSettings& in, OperatorSettings* out);

// Reads the file at path (a Windows or host path) into *out, starting from the defaults. A
// missing file leaves the defaults (result 1); a value that is not a number or out of range
// keeps its default and is told in one line on standard error, naming the file, the key and
// the range. 0 when the file was read.
int Pumps_ReadOperatorSettings(const char* path, OperatorSettings* out);
// Replaces the file with the settings in one step (never a half-written file). 0 or -1.
int Pumps_WriteOperatorSettings(const char* path, const OperatorSettings& settings);
