#include "pumps/model.h"

#include <algorithm>
#include <cmath>

namespace {

void Emit(std::vector<PumpEvent>* events, PumpEventKind kind, uint64_t identity, double at) {
    if (events) events->push_back(PumpEvent{kind, identity, at});
}

bool InRange(double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

// A flow rate that can be counted: finite and not negative.
double UsableFlow(float flow) {
    return std::isfinite(flow) && flow > 0 ? flow : 0.0;
}

} // namespace

int Pumps_CheckSettings(const PumpSettings& in, PumpSettings* out) {
    constexpr double kDay = 86400.0;
    if (!InRange(in.staleAfterSeconds, 1.0, kDay) ||
        !InRange(in.alarmTolerancePercent, 0.1, 100.0) || !InRange(in.alarmHoldSeconds, 0.0, kDay))
        return -1;
    *out = in;
    return 0;
}

const char* Pumps_EventName(PumpEventKind kind) {
    switch (kind) {
    case PumpEventKind::Stale:
        return "stale";
    case PumpEventKind::Reporting:
        return "reporting";
    case PumpEventKind::AlarmRaised:
        return "alarm";
    case PumpEventKind::AlarmCleared:
        return "alarm cleared";
    }
    return "";
}

PumpModel::PumpModel(const PumpSettings& settings) : settings_(settings) {}

PumpModule* PumpModel::findMutable(uint64_t identity) {
    const int index = indexOf(identity);
    return index < 0 ? nullptr : &modules_[static_cast<size_t>(index)];
}

const PumpModule* PumpModel::find(uint64_t identity) const {
    const int index = indexOf(identity);
    return index < 0 ? nullptr : &modules_[static_cast<size_t>(index)];
}

// The pump is taken to have run with the flow of its previous record until this one. A gap
// in the reports counts for no more than the stale limit: what the pump did while nobody
// heard from it is not known.
void PumpModel::addTotals(PumpModule& m, double now) const {
    if (!m.pumpOn()) return;
    double span = std::clamp(now - m.lastReport, 0.0, settings_.staleAfterSeconds);
    m.runSeconds += span;
    m.volumeLitres += UsableFlow(m.last.flowRate) * span / 1000.0; // ml/s over s, in litres
}

// Out of tolerance: the pump is on, the set-point is a positive number and the flow is further
// from it than the tolerance (a flow that is not a number counts as out).
void PumpModel::judgeFlow(PumpModule& m, double now, std::vector<PumpEvent>* events) const {
    double sp = m.last.setPoint;
    bool watched = m.pumpOn() && std::isfinite(sp) && sp > 0;
    double flow = m.last.flowRate;
    bool off = watched && !(std::fabs(flow - sp) <= sp * settings_.alarmTolerancePercent / 100.0);
    if (!off) {
        m.offSince = -1;
        if (m.alarm) {
            m.alarm = false;
            Emit(events, PumpEventKind::AlarmCleared, m.identity, now);
        }
        return;
    }
    if (m.offSince < 0) m.offSince = now;
    checkHeld(m, now, events);
}

void PumpModel::checkHeld(PumpModule& m, double now, std::vector<PumpEvent>* events) const {
    if (m.alarm || m.offSince < 0 || now - m.offSince <= settings_.alarmHoldSeconds) return;
    m.alarm = true;
    Emit(events, PumpEventKind::AlarmRaised, m.identity, now);
}

int PumpModel::indexOf(uint64_t identity) const {
    for (size_t i = 0; i < identities_.size(); ++i)
        if (identities_[i] == identity) return static_cast<int>(i);
    return -1;
}

int PumpModel::add(uint64_t identity, double now) {
    int index = indexOf(identity);
    if (index >= 0) return index;
    if (static_cast<int>(modules_.size()) >= kMaxModules) return -1;
    PumpModule fresh;
    fresh.identity = identity;
    fresh.firstReport = now;
    fresh.lastReport = now;
    modules_.push_back(fresh);
    identities_.push_back(identity);
    return static_cast<int>(modules_.size()) - 1;
}

const PumpModule* PumpModel::onRecord(const KTR218Record& record, double now,
                                      std::vector<PumpEvent>* events) {
    int index = add(record.identity, now);
    return index < 0 ? nullptr : &onRecordAt(index, record, now, events);
}

const PumpModule& PumpModel::onRecordAt(int index, const KTR218Record& record, double now,
                                        std::vector<PumpEvent>* events) {
    PumpModule* m = &modules_[static_cast<size_t>(index)];
    if (m->records == 0)
        m->firstReport = now;
    else
        addTotals(*m, now);
    if (m->stale) {
        m->stale = false;
        Emit(events, PumpEventKind::Reporting, m->identity, now);
    }
    m->last = record;
    m->lastReport = now;
    m->heldSeconds = 0;
    ++m->records;
    judgeFlow(*m, now, events);
    return *m;
}

void PumpModel::hold(double seconds) {
    if (!(seconds > 0)) return;
    for (PumpModule& m : modules_)
        m.heldSeconds += seconds;
}

// A module that is stale raises no alarm from its old values.
void PumpModel::tick(double now, std::vector<PumpEvent>* events) {
    for (PumpModule& m : modules_) {
        if (!m.stale && now - m.lastReport - m.heldSeconds > settings_.staleAfterSeconds) {
            m.stale = true;
            Emit(events, PumpEventKind::Stale, m.identity, now);
        }
        if (!m.stale) checkHeld(m, now, events);
    }
}

void PumpModel::resetTotals(uint64_t identity) {
    if (PumpModule* m = findMutable(identity)) {
        m->volumeLitres = 0;
        m->runSeconds = 0;
    }
}
