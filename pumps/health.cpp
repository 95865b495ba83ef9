/*
 * Keeps one Health record per module slot in a fixed table. Pumps_NoteReport fills a slot and the
 * queries read it; a slot outside the table is ignored, or answers 0 or "".
 */
#include "pumps/health.h"

#include <cstring>

double PumpStaleAfterSeconds = 60.0;

namespace {

struct Health {
    bool reported = false;
    double lastReport = 0; // monotonic seconds
    char clock[9] = "";    // HH:MM:SS
};
Health g_health[PUMPS_MAX_MODULES];

bool ValidSlot(int slot) {
    return slot >= 0 && slot < PUMPS_MAX_MODULES;
}

} // namespace

void Pumps_ResetHealth(void) {
    for (Health& h : g_health)
        h = Health{};
}

void Pumps_NoteReport(int slot, double now, const char* clockText) {
    if (!ValidSlot(slot)) return;
    Health& h = g_health[slot];
    h.reported = true;
    h.lastReport = now;
    // At most eight characters are copied, and the next line ends the text even when it was cut.
    std::strncpy(h.clock, clockText ? clockText : "", sizeof h.clock - 1);
    h.clock[sizeof h.clock - 1] = '\0';
}

int Pumps_IsStale(int slot, double now) {
    if (!ValidSlot(slot) || !g_health[slot].reported) return 0;
    // A report at 100 s is stale once now passes 160 s; at exactly 160 s it is not.
    return now - g_health[slot].lastReport > PumpStaleAfterSeconds ? 1 : 0;
}

const char* Pumps_LastReportClock(int slot) {
    return ValidSlot(slot) ? g_health[slot].clock : "";
}
