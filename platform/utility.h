#pragma once
// Date, time, delays and system information.

const char* DateStr(void); // current local date as MM-DD-YYYY (static text)
const char* TimeStr(void); // current local time as HH:MM:SS (static text)
double Timer(void);        // seconds since an arbitrary start, monotonic
void Delay(double seconds);
int RoundRealToNearestInteger(double value);
void CVI_Beep(void);
// Windows version reported to the system: $ORLIX_WINVER ("10.0" when unset), as
// major and minor. Returns 0, or -1 when the variable does not parse (then 10.0).
int GetWinOSVersion(int* major, int* minor);
