#pragma once
// Per-module health, shared by every front end: when each pump module last reported and
// whether the values it reported then are old. No windows; times are the caller's
// monotonic seconds, so that a test can move the clock.

enum { PUMPS_MAX_MODULES = 20 };

// Age in seconds after which a module's last values count as old (no report since).
extern double PumpStaleAfterSeconds; // 60 s unless a front end sets it

// Forgets every report.
void Pumps_ResetHealth(void);
// A record of the module in this slot arrived at `now`; clockText is the wall-clock time
// of its arrival as shown to the user (HH:MM:SS, copied).
void Pumps_NoteReport(int slot, double now, const char* clockText);
// 1 when the module has reported and its last report is older than the limit at `now`.
int Pumps_IsStale(int slot, double now);
// The wall-clock time of the module's last report; "" before the first one.
const char* Pumps_LastReportClock(int slot);
