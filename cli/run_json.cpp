/*
 * Turns run/set payloads into a RunSetCommand and writes a run's state and each command's answer
 * as JSON text. RunJson_ParseSet takes an object with exactly one key: "stop", which must be true,
 * or "start", which ParseStart checks before filling the plan. ParseStart refuses unknown fields,
 * needs a set-point, and picks the end rule from whichever of duration or volume is given.
 * RunJson_State and RunJson_Result write compact one-line JSON.
 */
#include "cli/run_json.h"

#include "pumps/run_report.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// A number field of obj; false (with *reason) when it is there but no number.
bool Number(const json& obj, const char* key, double* value, bool* present, std::string* reason) {
    // An absent key returns true with *present false and *value untouched, so ParseStart can tell
    // which end rule was chosen.
    auto it = obj.find(key);
    *present = it != obj.end();
    if (!*present) return true;
    if (!it->is_number()) {
        *reason = std::string("\"") + key + "\" must be a number";
        return false;
    }
    *value = it->get<double>();
    return true;
}

int ParseStart(const json& start, RunSetCommand* out, std::string* reason) {
    // The comma expression stores the reason, then returns -1.
    if (!start.is_object()) return *reason = "\"start\" must be an object", -1;
    for (auto it = start.begin(); it != start.end(); ++it)
        if (it.key() != "setpoint" && it.key() != "duration_s" && it.key() != "volume_l")
            return *reason = "unknown field \"" + it.key() + "\" in \"start\"", -1;
    bool hasSetPoint = false, hasDuration = false, hasVolume = false;
    RunPlan& p = out->plan;
    // Parsing stops at the first field that is not a number, but fields read before it are already
    // written into out->plan.
    if (!Number(start, "setpoint", &p.setPoint, &hasSetPoint, reason) ||
        !Number(start, "duration_s", &p.durationSeconds, &hasDuration, reason) ||
        !Number(start, "volume_l", &p.targetLitres, &hasVolume, reason))
        return -1;
    if (!hasSetPoint) return *reason = "\"start\" needs a \"setpoint\"", -1;
    if (hasDuration && hasVolume)
        return *reason = "give \"duration_s\" or \"volume_l\", not both", -1;
    // For example, {"setpoint":12.5,"duration_s":3600} gives Duration, and a set-point alone gives
    // Manual.
    p.endRule =
        hasDuration ? RunEndRule::Duration : (hasVolume ? RunEndRule::Volume : RunEndRule::Manual);
    return 0;
}

} // namespace

int RunJson_ParseSet(const std::string& payload, RunSetCommand* out, std::string* reason) {
    // With exceptions off, text that does not parse becomes a discarded value instead of throwing.
    json j = json::parse(payload, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.size() != 1) {
        *reason = "expected {\"start\": {...}} or {\"stop\": true}";
        return -1;
    }
    *out = RunSetCommand{};
    if (j.contains("stop")) {
        // {"stop":false} is refused, not ignored.
        if (!(j["stop"].is_boolean() && j["stop"].get<bool>())) {
            *reason = "\"stop\" must be true";
            return -1;
        }
        out->stop = true;
        return 0;
    }
    if (j.contains("start")) return ParseStart(j["start"], out, reason);
    *reason = "expected {\"start\": {...}} or {\"stop\": true}";
    return -1;
}

std::string RunJson_State(const RunEngine& engine, const SamplingRun& run, double now) {
    double remaining = engine.remaining(run, now);
    json j = {{"id", run.id},
              {"state", Runs_StateName(run.state)},
              {"start", RunReport_Time(run.started)},
              {"planned_end", RunReport_Time(run.plannedEnd())},
              {"elapsed_s", engine.elapsed(run, now)},
              {"volume_l", run.volumeLitres},
              {"alarm", engine.alarm(run)}};
    // A negative remaining is sent as null; otherwise the unit is litres for a Volume run and
    // seconds for the rest.
    if (remaining >= 0) {
        j["remaining"] = remaining;
        j["remaining_unit"] = run.plan.endRule == RunEndRule::Volume ? "l" : "s";
    } else {
        j["remaining"] = nullptr;
    }
    if (!run.endNote.empty()) j["end_note"] = run.endNote;
    // Invalid UTF-8 in strings is replaced rather than throwing.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string RunJson_Result(bool ok, long long id, const std::string& error) {
    json j = {{"ok", ok}};
    if (ok) j["id"] = id;
    if (!ok) j["error"] = error;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}
