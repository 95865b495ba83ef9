/*
 * Tests a calendar of seconds counted from 2000-01-01 00:00:00, where each table row is split by
 * Vexa_gmtime2000 and rebuilt by Vexa_mktime2000. The other tests cover duration texts and their
 * refusals, date text swaps, century extension, first-line character replacement and 64-bit byte
 * reversal.
 */
#include "vexa/timetext.h"

#include "platform/utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One row holds a count and its expected fields: the year counts from 2000, month and day start at
// 1, and wday 0 is Monday, so Saturday 2000-01-01 has 5.
struct TimeCase {
    unsigned int seconds;
    Vexa_Tm2000 tm; // sec, min, hour, mday, mon, year, wday
};

// 5097600 is 59 days of 86400 seconds (January's 31 plus 28), landing on February 29; 31622400 is
// 366 days because 2000 is a leap year.
const TimeCase kTimes[] = {
    {0u, {0, 0, 0, 1, 1, 0, 5}},
    {5097600u, {0, 0, 0, 29, 2, 0, 1}},         // 2000-02-29, leap day
    {5184000u, {0, 0, 0, 1, 3, 0, 2}},          // 2000-03-01
    {31622399u, {59, 59, 23, 31, 12, 0, 6}},    // 2000-12-31 23:59:59
    {31622400u, {0, 0, 0, 1, 1, 1, 0}},         // 2001-01-01, a Monday
    {126230400u, {0, 0, 0, 1, 1, 4, 3}},        // 2004-01-01, the second four-year cycle
    {762611696u, {56, 34, 12, 1, 3, 24, 4}},    // 2024-03-01 12:34:56, a Friday
    {3155673600u, {0, 0, 0, 31, 12, 99, 3}},    // 2099-12-31
    {3155759999u, {59, 59, 23, 31, 12, 99, 3}}, // the last second of 2099
};

TEST(Time2000, ConvertsBothWays) {
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(c.seconds);
        Vexa_Tm2000 tm{};
        Vexa_gmtime2000(c.seconds, &tm);
        EXPECT_EQ(tm.sec, c.tm.sec);
        EXPECT_EQ(tm.min, c.tm.min);
        EXPECT_EQ(tm.hour, c.tm.hour);
        EXPECT_EQ(tm.mday, c.tm.mday);
        EXPECT_EQ(tm.mon, c.tm.mon);
        EXPECT_EQ(tm.year, c.tm.year);
        EXPECT_EQ(tm.wday, c.tm.wday);
        // Counts from 2^31 up, such as the 2099 rows, are negative when read as signed, hence the
        // cast.
        EXPECT_EQ(static_cast<unsigned int>(Vexa_mktime2000(&c.tm)), c.seconds);
    }
}

TEST(Time2000, MktimeAddsFieldsOutOfRangeAndWraps) {
    Vexa_Tm2000 tm{75, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(Vexa_mktime2000(&tm), 75);
    // From 2068-01-19 03:14:08 on a signed reading of the result is negative.
    Vexa_Tm2000 late{8, 14, 3, 19, 1, 68, 0};
    EXPECT_LT(Vexa_mktime2000(&late), 0);
    EXPECT_EQ(static_cast<unsigned int>(Vexa_mktime2000(&late)), 2147483648u);
    // A month outside 1..12 adds no month days and reads nothing outside the tables.
    Vexa_Tm2000 badMonth{0, 0, 0, 1, 13, 0, 0};
    EXPECT_EQ(Vexa_mktime2000(&badMonth), 0);
}

// Format 0 always pads hours, minutes and seconds to two digits. Format 1 drops leading zero
// fields and leaves the first kept field unpadded, except that seconds alone keep two digits. An
// input of 59.6 rounds to 60.
TEST(SekundyDoSTRINGa, FormatsDurations) {
    struct Case {
        double seconds;
        const char* format0;
        const char* format1;
    } cases[] = {
        {0, "00:00:00", "00"},
        {5, "00:00:05", "05"},
        {59.6, "00:01:00", "1:00"},
        {65, "00:01:05", "1:05"},
        {3605, "01:00:05", "1:00:05"},
        {86400, "1 day 00:00:00", "1 day 0:00:00"},
        {200000, "2 days 07:33:20", "2 days 7:33:20"},
        {2147483647, "24855 days 03:14:07", "24855 days 3:14:07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // 20 bytes fit the longest text, "24855 days 03:14:07", which is 19 characters plus the
        // terminator.
        char text[20];
        ASSERT_EQ(Vexa_SekundyDoSTRINGa(c.seconds, text, 0), 0);
        EXPECT_STREQ(text, c.format0);
        ASSERT_EQ(Vexa_SekundyDoSTRINGa(c.seconds, text, 1), 0);
        EXPECT_STREQ(text, c.format1);
    }
}

TEST(SekundyDoSTRINGa, RefusesAndLeavesTheTextAlone) {
    char text[20] = "keep";
    EXPECT_EQ(Vexa_SekundyDoSTRINGa(-1, text, 0), 1);
    EXPECT_EQ(Vexa_SekundyDoSTRINGa(5, text, 2), 1);
    EXPECT_EQ(Vexa_SekundyDoSTRINGa(2147483648.0, text, 0), 1);
    // 0.0 / 0.0 is NaN.
    EXPECT_EQ(Vexa_SekundyDoSTRINGa(0.0 / 0.0, text, 0), 1);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(Vexa_SekundyDoSTRINGa(5, nullptr, 0), 1);
}

TEST(DateTexts, SwapsMonthAndDayInPlace) {
    char date[] = "12-31-2024";
    EXPECT_EQ(Vexa_ZamienFormatDatyUS2PL(date, date), 0);
    EXPECT_STREQ(date, "31-12-2024");
    char out[11] = "..........";
    // The separator is kept, here a slash.
    EXPECT_EQ(Vexa_ZamienFormatDatyUS2PL("03/07/1999", out), 0);
    EXPECT_STREQ(out, "07/03/1999");
    char shortText[] = "1-31-2024";
    // A nine-character date is refused, and the output keeps its earlier text.
    EXPECT_EQ(Vexa_ZamienFormatDatyUS2PL(shortText, out), 1);
    EXPECT_STREQ(out, "07/03/1999");
}

TEST(DateTexts, ExtendsTheYearWithTheCurrentCentury) {
    char date[11] = "03-07-26";
    ASSERT_EQ(Vexa_RozszerzOznaczenieRoku(date), 0);
    // The century digits are characters 6 and 7 of DateStr(), placed before the two-digit year.
    std::string expected = std::string("03-07-") + std::string(DateStr() + 6, 2) + "26";
    EXPECT_EQ(std::string(date), expected);
    EXPECT_EQ(std::string(date, 6, 2), "20"); // this century
    char wrong[11] = "03-07-2026";
    EXPECT_EQ(Vexa_RozszerzOznaczenieRoku(wrong), 1);
    EXPECT_STREQ(wrong, "03-07-2026");
}

// Only characters before the first newline and within the limit are replaced, and the count is
// returned. With limit 3, "a,b,c,d" changes only the comma at index 1.
TEST(ZamienZnakiWLancuchu, ChangesTheFirstLineWithinTheLimit) {
    struct Case {
        const char* text;
        int limit;
        const char* expected;
        int count;
    } cases[] = {
        {"1,5;2,5\n3,5", 100, "1.5;2.5\n3,5", 2},
        {"a,b,c,d", 3, "a.b,c,d", 1},
        {"\n,,,", 100, "\n,,,", 0},
        {"", 100, "", 0},
        {",,", 0, ",,", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(Vexa_ZamienZnakiWLancuchu(text, c.limit, ',', '.'), c.count);
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(ChangeByteOrderIn64Int, ReversesTheBytes) {
    EXPECT_EQ(Vexa_ChangeByteOrderIn64Int(0x0102030405060708LL), 0x0807060504030201LL);
    // 0xFF becomes the top byte, which is negative when signed, hence the cast.
    EXPECT_EQ(Vexa_ChangeByteOrderIn64Int(0xFF), static_cast<long long>(0xFF00000000000000ULL));
    EXPECT_EQ(Vexa_ChangeByteOrderIn64Int(Vexa_ChangeByteOrderIn64Int(-2)), -2);
}

} // namespace
