#pragma once
// Windows: the monotonic clock, UTF-8 <-> UTF-16 for the wide Win32 calls, and waits in
// slices that call the wait hook (wait_hook.h) between them, so no wait spins.
#include <string>

namespace sysimpl {

double Now(); // monotonic seconds (QueryPerformanceCounter)

// The end of the next slice of a wait: the deadline, or sooner while a hook is to be called.
double SliceEnd(double deadline);
// After a slice in which nothing came: calls the hook. False when the wait is over.
bool CallHookBefore(double deadline);
// Whole milliseconds from now to the deadline, rounded up (0 when it has passed).
unsigned long MillisecondsUntil(double deadline);

std::wstring Wide(const char* utf8);
std::string Utf8(const wchar_t* wide);

} // namespace sysimpl
