// Date, time, delays and the reported Windows version.
#include "platform/utility.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

// A failed localtime_r leaves t zero-initialised.
tm LocalNow() {
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    return t;
}

} // namespace

const char* DateStr(void) {
    // The text is a static buffer, so each call overwrites the last result; the month comes first,
    // then the day and a four-digit year.
    static char text[40];
    tm t = LocalNow();
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

const char* TimeStr(void) {
    static char text[40];
    tm t = LocalNow();
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// Monotonic seconds, meaningful only as differences and unaffected by changes to the wall clock.
double Timer(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallClock(void) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int GetLocalTimeParts(double wallSeconds, LocalTimeParts* out) {
    if (!out || !std::isfinite(wallSeconds)) return -1;
    // floor rather than truncation, so -0.5 becomes -1, the second before the epoch.
    time_t when = static_cast<time_t>(std::floor(wallSeconds));
    tm t{};
    if (!localtime_r(&when, &t)) return -1;
    *out = LocalTimeParts{t.tm_year + 1900,
                          t.tm_mon + 1,
                          t.tm_mday,
                          t.tm_hour,
                          t.tm_min,
                          t.tm_sec,
                          static_cast<int>(t.tm_gmtoff / 60)};
    return 0;
}

void Delay(double seconds) {
    // The negated test also returns at once on NaN.
    if (!(seconds > 0)) return;
    timespec req;
    req.tv_sec = static_cast<time_t>(seconds);
    // 1.25 seconds gives tv_sec 1 and tv_nsec 250000000.
    req.tv_nsec = static_cast<long>((seconds - static_cast<double>(req.tv_sec)) * 1e9);
    // nanosleep writes the time still left into req, so after an interruption the sleep resumes
    // for the rest only.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

// Halves round away from zero; values beyond the int range are clamped.
int RoundRealToNearestInteger(double value) {
    if (std::isnan(value)) return 0;
    double r = std::round(value);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

void CVI_Beep(void) {
    // The bell byte is written only when stderr is a terminal, so redirected output gets none; a
    // failed write is ignored.
    if (isatty(STDERR_FILENO)) {
        ssize_t n = write(STDERR_FILENO, "\a", 1);
        (void)n;
    }
}

// "major" or "major.minor", non-negative decimal numbers.
static bool ParseVersion(const char* text, int* major, int* minor) {
    char* end = nullptr;
    long ma = std::strtol(text, &end, 10);
    long mi = 0;
    // Each part must lie in 0..1000: "10" gives minor 0, and "10." fails because no digits follow
    // the dot.
    if (end == text || ma < 0 || ma > 1000) return false;
    if (*end == '.') {
        const char* start = end + 1;
        mi = std::strtol(start, &end, 10);
        if (end == start || mi < 0 || mi > 1000) return false;
    }
    if (*end != '\0') return false;
    *major = static_cast<int>(ma);
    *minor = static_cast<int>(mi);
    return true;
}

int GetWinOSVersion(int* major, int* minor) {
    const char* text = getenv("ORLIX_WINVER");
    int ma = 10, mi = 0, result = 0;
    // Without the variable the result is 10.0 and 0; a value that does not parse also gives 10.0
    // but returns -1. Null outputs are skipped.
    if (text && *text && !ParseVersion(text, &ma, &mi)) {
        ma = 10;
        mi = 0;
        result = -1;
    }
    if (major) *major = ma;
    if (minor) *minor = mi;
    return result;
}
