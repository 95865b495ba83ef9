// Windows: the clock and the wait hook's slices.
#include "platform/sys/win/waits_win.h"
#include "platform/wait_hook.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace {

// The hook that SetWaitHook installs; while it is null, every wait sleeps straight to its deadline
// in a single slice.
WaitHook g_hook = nullptr;
// True while the hook runs, so that a wait made inside the hook neither cuts itself into slices
// nor calls the hook again.
bool g_inHook = false;

double CounterFrequency() {
    // The ticks per second are read once, on the first call, and kept for every later Now.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

} // namespace

WaitHook SetWaitHook(WaitHook hook) {
    WaitHook previous = g_hook;
    g_hook = hook;
    return previous;
}

namespace sysimpl {

double Now() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Seconds from an arbitrary origin, so only differences between two readings mean anything: a
    // count of 30,000,000 at 10 MHz reads as 3.0.
    return static_cast<double>(count.QuadPart) / CounterFrequency();
}

double SliceEnd(double deadline) {
    if (!g_hook || g_inHook) return deadline;
    // With a hook, no slice runs longer than WAIT_HOOK_INTERVAL past now, so the hook is called at
    // least that often.
    return std::min(deadline, Now() + WAIT_HOOK_INTERVAL);
}

bool CallHookBefore(double deadline) {
    if (!g_hook || g_inHook || Now() >= deadline) return false;
    g_inHook = true;
    g_hook();
    g_inHook = false;
    return true;
}

unsigned long MillisecondsUntil(double deadline) {
    double left = (deadline - Now()) * 1000.0;
    if (!(left > 0)) return 0;
    // Kept below the largest 32-bit unsigned long; a longer wait simply loops again.
    if (left > 4.0e9) return 4000000000UL;
    // Rounded up so that a wait never ends before its deadline: 2.3 ms left gives 3.
    return static_cast<unsigned long>(std::ceil(left));
}

std::wstring Wide(const char* utf8) {
    if (!utf8 || !*utf8) return std::wstring();
    // With length -1 the count includes the terminator, which the resize below removes.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string Utf8(const wchar_t* wide) {
    if (!wide || !*wide) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

} // namespace sysimpl
