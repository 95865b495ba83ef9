#pragma once
// The monitor's run topics, as JSON:
//
//   ktr218/<coordinator>/<module>/run             retained: the module's current or last run
//     {"id":12,"state":"running","start":"2026-12-16T14:00:00+01:00","planned_end":"...",
//      "elapsed_s":620.0,"remaining":2980.0,"remaining_unit":"s","volume_l":0.124,
//      "alarm":""}
//   ktr218/<coordinator>/<module>/run/set         commands:
//     {"start": {"setpoint": 12.5, "duration_s": 3600}}
//     {"start": {"setpoint": 12.5, "volume_l": 40}}   (neither: the run ends only by hand)
//     {"stop": true}
//   ktr218/<coordinator>/<module>/run/set/result  each command's answer:
//     {"ok":true,"id":12} or {"ok":false,"error":"the set-point must be ..."}
//
// A command that is malformed or impossible is refused with its reason and changes nothing.
#include "pumps/run_engine.h"

#include <string>

struct RunSetCommand {
    bool stop = false; // else a start with plan
    RunPlan plan;      // module and name left to the caller
};

// 0 and *out, or -1 with *reason.
int RunJson_ParseSet(const std::string& payload, RunSetCommand* out, std::string* reason);
// The retained state of a run (ended runs too) at now.
std::string RunJson_State(const RunEngine& engine, const SamplingRun& run, double now);
std::string RunJson_Result(bool ok, long long id, const std::string& error);
