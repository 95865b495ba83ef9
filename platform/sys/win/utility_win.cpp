// Windows: date, time, delays and the real version of the running Windows.
#include "platform/sys/win/waits_win.h"
#include "platform/utility.h"

#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <io.h>

namespace {

SYSTEMTIME LocalNow() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t;
}

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr long long kEpochTicks = 116444736000000000LL;

} // namespace

const char* DateStr(void) {
    static char text[40];
    SYSTEMTIME t = LocalNow();
    std::snprintf(text, sizeof text, "%02u-%02u-%04u", t.wMonth, t.wDay, t.wYear);
    return text;
}

const char* TimeStr(void) {
    static char text[40];
    SYSTEMTIME t = LocalNow();
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    return text;
}

double Timer(void) {
    return sysimpl::Now();
}

double WallClock(void) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER ticks;
    ticks.LowPart = ft.dwLowDateTime;
    ticks.HighPart = ft.dwHighDateTime;
    return static_cast<double>(static_cast<long long>(ticks.QuadPart) - kEpochTicks) * 1e-7;
}

// The C run-time's local time: the offset is the local calendar time read back as UTC.
int GetLocalTimeParts(double wallSeconds, LocalTimeParts* out) {
    if (!out || !std::isfinite(wallSeconds)) return -1;
    __time64_t when = static_cast<__time64_t>(std::floor(wallSeconds));
    tm t{};
    if (_localtime64_s(&t, &when) != 0) return -1;
    tm copy = t;
    __time64_t asUtc = _mkgmtime64(&copy);
    if (asUtc == -1) return -1;
    *out = LocalTimeParts{t.tm_year + 1900,
                          t.tm_mon + 1,
                          t.tm_mday,
                          t.tm_hour,
                          t.tm_min,
                          t.tm_sec,
                          static_cast<int>((asUtc - when) / 60)};
    return 0;
}

// Sleep() may wake a tick early: sleep again for what is left.
void Delay(double seconds) {
    if (!(seconds > 0)) return;
    double deadline = sysimpl::Now() + seconds;
    for (unsigned long ms; (ms = sysimpl::MillisecondsUntil(deadline)) > 0;)
        Sleep(ms);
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
    if (_isatty(_fileno(stderr))) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

// The version Windows itself reports: RtlGetVersion in ntdll, which the compatibility
// shims leave alone (GetVersionEx answers what the program's manifest claims).
int GetWinOSVersion(int* major, int* minor) {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    int ma = 10, mi = 0, result = -1;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (fn && fn(&info) == 0) {
        ma = static_cast<int>(info.dwMajorVersion);
        mi = static_cast<int>(info.dwMinorVersion);
        result = 0;
    }
    if (major) *major = ma;
    if (minor) *minor = mi;
    return result;
}
