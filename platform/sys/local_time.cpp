// A local date and time back to the calendar clock, with the C library's time zone rules.
// mktime() is asked once as standard time and once as summer time: a time that only one of
// them gives back unchanged exists once, one that both give back (at different instants)
// happens twice, and one that neither gives back falls into the hour the clocks skip.
#include "platform/utility.h"

#include <ctime>

namespace {

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

bool ValidFields(const LocalTimeParts& t) {
    if (t.year < 1970 || t.year > 9999 || t.month < 1 || t.month > 12) return false;
    if (t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
           t.second < 60;
}

// The instant of t read with this summer-time flag, when the clock shows t at that instant
// with that flag.
bool InstantAs(const LocalTimeParts& t, int isDst, time_t* when) {
    std::tm in{};
    in.tm_year = t.year - 1900;
    in.tm_mon = t.month - 1;
    in.tm_mday = t.day;
    in.tm_hour = t.hour;
    in.tm_min = t.minute;
    in.tm_sec = t.second;
    in.tm_isdst = isDst;
    time_t w = std::mktime(&in);
    if (w == static_cast<time_t>(-1)) return false;
    const std::tm* back = std::localtime(&w);
    if (!back || back->tm_isdst != isDst || back->tm_year != t.year - 1900 ||
        back->tm_mon != t.month - 1 || back->tm_mday != t.day || back->tm_hour != t.hour ||
        back->tm_min != t.minute || back->tm_sec != t.second)
        return false;
    *when = w;
    return true;
}

} // namespace

int WallClockFromLocalTime(const LocalTimeParts& local, double* wallSeconds) {
    if (!wallSeconds || !ValidFields(local)) return LOCAL_TIME_INVALID;
    time_t standard = 0, summer = 0;
    bool asStandard = InstantAs(local, 0, &standard);
    bool asSummer = InstantAs(local, 1, &summer);
    if (asStandard && asSummer && standard != summer) return LOCAL_TIME_AMBIGUOUS;
    if (!asStandard && !asSummer) return LOCAL_TIME_SKIPPED;
    *wallSeconds = static_cast<double>(asStandard ? standard : summer);
    return 0;
}
