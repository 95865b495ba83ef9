#pragma once
// Date, time, delays and system information.

const char* DateStr(void); // current local date as MM-DD-YYYY (static text)
const char* TimeStr(void); // current local time as HH:MM:SS (static text)
double Timer(void);        // seconds since an arbitrary start, monotonic
double WallClock(void);    // seconds since 1970-01-01 00:00 UTC, the calendar clock

// The local calendar time of a WallClock() value, with the offset of local time from UTC.
struct LocalTimeParts {
    int year, month, day; // month 1-12, day 1-31
    int hour, minute, second;
    int utcOffsetMinutes; // east of Greenwich positive
};
int GetLocalTimeParts(double wallSeconds, LocalTimeParts* out); // 0, or -1
// The WallClock() value of a local date and time (utcOffsetMinutes is not read). 0; or
// LOCAL_TIME_INVALID (no such date, or a field out of range), LOCAL_TIME_SKIPPED (the clocks
// jump over it: it never happens), LOCAL_TIME_AMBIGUOUS (the clocks go back over it: it
// happens twice). Ambiguous and skipped times are refused, never guessed.
enum { LOCAL_TIME_INVALID = -1, LOCAL_TIME_SKIPPED = -2, LOCAL_TIME_AMBIGUOUS = -3 };
int WallClockFromLocalTime(const LocalTimeParts& local, double* wallSeconds);
void Delay(double seconds);
int RoundRealToNearestInteger(double value);
void CVI_Beep(void);
// Windows version reported to the system: $ORLIX_WINVER ("10.0" when unset), as
// major and minor. Returns 0, or -1 when the variable does not parse (then 10.0).
int GetWinOSVersion(int* major, int* minor);
