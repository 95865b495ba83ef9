/*
 * Converts run states, end rules and event kinds to and from their stored names, sorts event kinds
 * into stretches, unmonitored stretches and alarms, checks a plan, and works out a duration run's
 * planned end. Each name table is indexed by its enum's value, so the name and from-name functions
 * undo each other only while the table order follows the enum. The plan check stops at the first
 * broken limit and gives one reason a user can act on.
 */
#include "pumps/runs.h"

#include <cmath>
#include <cstring>

namespace {

const char* const kStateNames[] = {"planned", "starting", "running", "stopping", "ended"};
const char* const kEndRuleNames[] = {"duration", "volume", "manual"};
// One name per RunEventKind, in its order.
const char* const kEventNames[] = {"start",        "stop",  "command",    "flow alarm",
                                   "pump off",     "stale", "link lost",  "program down",
                                   "stop failing", "note",  "calibration"};

// This is an exact, case-sensitive linear match in which position i becomes enum value i. A null
// or unknown name returns -1 and leaves *out unchanged.
template <typename Enum, size_t N>
int FromName(const char* const (&names)[N], const char* name, Enum* out) {
    for (size_t i = 0; name && i < N; ++i)
        if (std::strcmp(names[i], name) == 0) {
            *out = static_cast<Enum>(i);
            return 0;
        }
    return -1;
}

bool InRange(double v, double lo, double hi) {
    // NaN and infinities fail here, so a field that did not parse as a number cannot pass any
    // limit.
    return std::isfinite(v) && v >= lo && v <= hi;
}

bool PlainText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// A start this far in the past is taken as "now" (the form was filled in a while ago).
constexpr double kStartSlackSeconds = 60.0;

} // namespace

const char* Runs_StateName(RunState state) {
    return kStateNames[static_cast<int>(state)];
}

int Runs_StateFromName(const char* name, RunState* state) {
    return FromName(kStateNames, name, state);
}

const char* Runs_EndRuleName(RunEndRule rule) {
    return kEndRuleNames[static_cast<int>(rule)];
}

int Runs_EndRuleFromName(const char* name, RunEndRule* rule) {
    return FromName(kEndRuleNames, name, rule);
}

const char* Runs_EventName(RunEventKind kind) {
    return kEventNames[static_cast<int>(kind)];
}

int Runs_EventFromName(const char* name, RunEventKind* kind) {
    return FromName(kEventNames, name, kind);
}

bool Runs_EventIsStretch(RunEventKind kind) {
    switch (kind) {
    case RunEventKind::FlowAlarm:
    case RunEventKind::PumpOff:
    case RunEventKind::Stale:
    case RunEventKind::LinkLost:
    case RunEventKind::ProgramDown:
    case RunEventKind::StopFailing:
        return true;
    default:
        return false;
    }
}

bool Runs_EventIsUnmonitored(RunEventKind kind) {
    return kind == RunEventKind::Stale || kind == RunEventKind::LinkLost ||
           kind == RunEventKind::ProgramDown;
}

bool Runs_EventIsAlarm(RunEventKind kind) {
    return kind == RunEventKind::FlowAlarm || kind == RunEventKind::PumpOff ||
           kind == RunEventKind::StopFailing;
}

int Runs_CheckPlan(const RunPlan& plan, double nowWall, std::string* reason) {
    // InRange admits 0, so the extra <= 0 test refuses a zero set-point, while InRange still
    // refuses NaN and negatives.
    if (!InRange(plan.setPoint, 0, kRunMaxSetPoint) || plan.setPoint <= 0) {
        *reason = "the set-point must be a number above 0 and at most 1000000 ml/s";
        return -1;
    }
    // Only the field of the chosen end rule is checked; a Manual plan needs neither a duration nor
    // a volume.
    if (plan.endRule == RunEndRule::Duration &&
        (!InRange(plan.durationSeconds, 1, kRunMaxSeconds))) {
        *reason = "the duration must be from 1 s to 31 days";
        return -1;
    }
    if (plan.endRule == RunEndRule::Volume &&
        (!InRange(plan.targetLitres, 0, kRunMaxLitres) || plan.targetLitres <= 0)) {
        *reason = "the volume must be a number above 0 and at most 1000000 l";
        return -1;
    }
    // A startWall of 0 means "at once" and skips this check. With nowWall 1000, starts from 940 to
    // 1000 + 2678400 pass.
    if (plan.startWall != 0 &&
        !InRange(plan.startWall, nowWall - kStartSlackSeconds, nowWall + kRunMaxSeconds)) {
        *reason = "the start must lie between now and 31 days ahead";
        return -1;
    }
    if (plan.moduleName.size() > RUN_NAME_MAX || !PlainText(plan.moduleName)) {
        *reason = "the module's name is too long or holds a control character";
        return -1;
    }
    return 0;
}

double SamplingRun::plannedEnd() const {
    if (plan.endRule != RunEndRule::Duration) return 0;
    // The actual start is preferred, then the planned start, then the creation time. For example,
    // with created 500, startWall 0, started 0 and a duration of 3600, the result is 4100.
    double from = started > 0 ? started : (plan.startWall > 0 ? plan.startWall : created);
    return from + plan.durationSeconds;
}
