// A local date and time back to the calendar clock, in a zone with summer time: the hour the
// clocks skip is refused, the hour they repeat is refused, every other time is found.
#include "platform/utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

class InZone {
  public:
    explicit InZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

struct Case {
    const char* name;
    const char* zone;
    LocalTimeParts local;
    int result;
    double wall; // when found
};

// 2026-03-29 01:00 UTC and 2026-10-25 01:00 UTC are Warsaw's changes of the clocks.
const Case kCases[] = {
    {"winter", "Europe/Warsaw", {2026, 12, 16, 0, 0, 0, 0}, 0, 1797375600},
    {"summer", "Europe/Warsaw", {2026, 7, 1, 12, 0, 0, 0}, 0, 1782900000},
    {"just before the spring gap", "Europe/Warsaw", {2026, 3, 29, 1, 59, 59, 0}, 0, 1774745999},
    {"in the spring gap", "Europe/Warsaw", {2026, 3, 29, 2, 30, 0, 0}, LOCAL_TIME_SKIPPED, 0},
    {"just after the spring gap", "Europe/Warsaw", {2026, 3, 29, 3, 0, 0, 0}, 0, 1774746000},
    {"in the repeated autumn hour",
     "Europe/Warsaw",
     {2026, 10, 25, 2, 30, 0, 0},
     LOCAL_TIME_AMBIGUOUS,
     0},
    {"after the repeated hour", "Europe/Warsaw", {2026, 10, 25, 3, 0, 0, 0}, 0, 1792893600},
    {"leap day", "UTC", {2028, 2, 29, 10, 0, 0, 0}, 0, 1835431200},
    {"no leap day", "UTC", {2026, 2, 29, 10, 0, 0, 0}, LOCAL_TIME_INVALID, 0},
    {"hour 24", "UTC", {2026, 5, 1, 24, 0, 0, 0}, LOCAL_TIME_INVALID, 0},
    {"month 13", "UTC", {2026, 13, 1, 0, 0, 0, 0}, LOCAL_TIME_INVALID, 0},
};

TEST(LocalTime, LocalDateAndTimeToWallClock) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        InZone zone(c.zone);
        double wall = -1;
        EXPECT_EQ(WallClockFromLocalTime(c.local, &wall), c.result);
        if (c.result == 0) {
            EXPECT_EQ(wall, c.wall);
            LocalTimeParts back{};
            ASSERT_EQ(GetLocalTimeParts(wall, &back), 0);
            EXPECT_EQ(back.hour, c.local.hour);
            EXPECT_EQ(back.day, c.local.day);
        }
    }
}

} // namespace
