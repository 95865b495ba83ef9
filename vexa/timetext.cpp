/*
 * Converts between seconds since 2000 and broken-down dates using four-year blocks of 1461 days,
 * each opening with a leap year, and formats durations and dates as text in caller buffers.
 */
#include "vexa/timetext.h"

#include "platform/utility.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const int kDaysInMonth[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const uint32_t kSecondsPerDay = 86400;
const uint32_t kCommonYear = 31536000;
const uint32_t kLeapYear = 31622400;
const uint32_t kFourYears = 126230400; // 1461 days, opened by a leap year

// Days from 2000-01-01 to the first day of the given month; 64 bits so that any field
// values add in without overflow before the result wraps to 32 bits.
int64_t DaysBefore(int64_t year, int month) {
    // Whole four-year blocks come first, then the leftover years: the first year of a block has
    // 366 days and the others 365, so year 5, March gives 1461 + 366 + 59 = 1886.
    int64_t days = (year / 4) * 1461;
    int64_t rest = year % 4;
    if (rest != 0) days += 366 + 365 * (rest - 1);
    if (month >= 1 && month <= 12) {
        days += kDaysBeforeMonth[month - 1];
        // Only the block's opening year is leap, so February 29 counts only when rest is 0.
        if (rest == 0 && month >= 3) days += 1;
    }
    return days;
}

} // namespace

int Vexa_mktime2000(const Vexa_Tm2000* time) {
    if (time == nullptr) return 0;
    int64_t days = DaysBefore(time->year, time->mon) + time->mday - 1;
    int64_t total =
        days * kSecondsPerDay + int64_t{time->hour} * 3600 + int64_t{time->min} * 60 + time->sec;
    // Only the low 32 bits of the 64-bit total are kept, then read as int.
    return static_cast<int>(static_cast<uint32_t>(total));
}

void Vexa_gmtime2000(unsigned int seconds, Vexa_Tm2000* time) {
    if (time == nullptr) return;
    uint32_t s = seconds;
    time->wday = static_cast<int>((s / kSecondsPerDay + 5) % 7); // 2000-01-01 was a Saturday
    uint32_t year = (s / kFourYears) * 4;
    uint32_t r = s % kFourYears;
    // After the block's leading leap year, every remaining year is common; for example, 31622400
    // gives year 1 and r 0, which is 2001-01-01.
    if (r >= kLeapYear) {
        year += 1 + (r - kLeapYear) / kCommonYear;
        r = (r - kLeapYear) % kCommonYear;
    }
    uint32_t d = r / kSecondsPerDay;
    r %= kSecondsPerDay;
    const int* lengths = kDaysInMonth[year % 4 == 0 ? 1 : 0];
    int month = 1;
    // Month lengths are subtracted while days remain; the month < 12 bound keeps any remainder in
    // December.
    while (month < 12 && d >= static_cast<uint32_t>(lengths[month - 1])) {
        d -= static_cast<uint32_t>(lengths[month - 1]);
        ++month;
    }
    time->mon = month;
    time->mday = static_cast<int>(d) + 1;
    time->hour = static_cast<int>(r / 3600);
    time->min = static_cast<int>(r % 3600 / 60);
    time->sec = static_cast<int>(r % 60);
    time->year = static_cast<int>(year);
}

// Sekundy do STRINGa: seconds to string. An exact half second rounds up.
int Vexa_SekundyDoSTRINGa(double seconds, char* text, int format) {
    if (!(seconds >= 0.0) || seconds >= 2147483648.0 || text == nullptr ||
        (format != 0 && format != 1))
        return 1;
    const size_t room = 20;
    text[0] = '\0';
    // Rounds to whole seconds; for example, 200000 gives 2 days, 7 hours, 33 minutes and 20
    // seconds.
    long long total = static_cast<long long>(std::floor(seconds + 0.5));
    long long days = total / 86400;
    int hours = static_cast<int>(total % 86400 / 3600);
    int minutes = static_cast<int>(total % 3600 / 60);
    int secs = static_cast<int>(total % 60);
    size_t n = 0;
    if (days == 1)
        n = std::snprintf(text, room, "1 day ");
    else if (days > 1)
        n = std::snprintf(text, room, "%lld days ", days);
    // Hours are written after a day part, when non-zero, or always in format 0; minutes after any
    // earlier part or when non-zero, so 59 seconds gives "59" in format 1 and "00:00:59" in format
    // 0.
    if (n > 0 || hours > 0 || format == 0)
        n += std::snprintf(text + n, room - n, format == 0 ? "%02d:" : "%d:", hours);
    if (n > 0 || minutes > 0)
        n += std::snprintf(text + n, room - n, n > 0 ? "%02d:" : "%d:", minutes);
    std::snprintf(text + n, room - n, "%02d", secs);
    return 0;
}

// Zamien format daty US na PL: change the date format from US to PL.
int Vexa_ZamienFormatDatyUS2PL(const char* us, char* pl) {
    if (us == nullptr || pl == nullptr || std::strlen(us) != 10) return 1;
    // Each output position takes the input character at this index, which swaps MM and DD around
    // the first separator; the copy lets pl be the same buffer as us.
    static const int kFrom[10] = {3, 4, 2, 0, 1, 5, 6, 7, 8, 9};
    char copy[10];
    std::memcpy(copy, us, sizeof copy);
    for (int i = 0; i < 10; ++i)
        pl[i] = copy[kFrom[i]];
    return 0;
}

// Rozszerz oznaczenie roku: extend the year designation.
int Vexa_RozszerzOznaczenieRoku(char* date) {
    if (date == nullptr || std::strlen(date) != 8) return 1;
    const char* today = DateStr(); // MM-DD-YYYY
    // The two-digit year moves to positions 8 and 9, and the century digits of today's date fill
    // positions 6 and 7.
    date[8] = date[6];
    date[9] = date[7];
    date[6] = today[6];
    date[7] = today[7];
    date[10] = '\0';
    return 0;
}

// Zamien znaki w lancuchu: replace characters in a string.
int Vexa_ZamienZnakiWLancuchu(char* text, int limit, char from, char to) {
    if (text == nullptr) return 0;
    int replaced = 0;
    // Stops at limit, at the terminator or at the first newline.
    for (int i = 0; i < limit && text[i] != '\0' && text[i] != '\n'; ++i) {
        if (text[i] == from) {
            text[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

long long Vexa_ChangeByteOrderIn64Int(long long value) {
    uint64_t in = static_cast<uint64_t>(value);
    uint64_t out = 0;
    for (int i = 0; i < 8; ++i) {
        // Each step moves the lowest byte of in to the bottom of out, so 0x0102030405060708
        // becomes 0x0807060504030201.
        out = (out << 8) | (in & 0xFF);
        in >>= 8;
    }
    return static_cast<long long>(out);
}
