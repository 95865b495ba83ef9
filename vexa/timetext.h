#pragma once
// Time since 2000-01-01 00:00:00 (an unsigned 32-bit count of seconds, every fourth
// year a leap year, right for 2000 to 2099), durations and dates as text, and a few
// byte and character helpers.

// Broken-down time 2000: seven ints in this order.
struct Vexa_Tm2000 {
    int sec;  // 0..59
    int min;  // 0..59
    int hour; // 0..23
    int mday; // 1..31
    int mon;  // 1..12, January = 1
    int year; // counted from 2000: 0 = 2000, 99 = 2099
    int wday; // 0 = Monday .. 6 = Sunday; written by Vexa_gmtime2000 only
};

// Seconds since 2000 as 32 bits (the unsigned count; from 2068-01-19 03:14:07 on a
// signed reading is negative). Fields are not checked: out-of-range values add in.
int Vexa_mktime2000(const Vexa_Tm2000* time);
void Vexa_gmtime2000(unsigned int seconds, Vexa_Tm2000* time);

// A duration as "2 days 07:33:20" (format 0) or "2 days 7:33:20" (format 1) into text
// (room for 20 characters). 0, or 1 when refused (seconds below 0 or not below 2^31,
// no text, format other than 0 and 1).
int Vexa_SekundyDoSTRINGa(double seconds, char* text, int format);
// MM-DD-YYYY to DD-MM-YYYY (10 characters, no terminator written; pl may be us).
// 0, or 1 when us is not exactly 10 characters long.
int Vexa_ZamienFormatDatyUS2PL(const char* us, char* pl);
// MM-DD-YY to MM-DD-CCYY with the current century (date has room for 11 characters).
// 0, or 1 when the text is not exactly 8 characters long.
int Vexa_RozszerzOznaczenieRoku(char* date);
// Replaces from by to in the first line of text, looking at most limit characters.
// Returns the number replaced.
int Vexa_ZamienZnakiWLancuchu(char* text, int limit, char from, char to);
// Reverses the eight bytes (little-endian <-> big-endian).
long long Vexa_ChangeByteOrderIn64Int(long long value);
