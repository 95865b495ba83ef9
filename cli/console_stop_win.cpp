// Windows: the console's control events stop the monitor. The handler runs on a thread of
// its own: it sets the flag and signals the event the monitor sleeps on.
#include "cli/console_stop.h"

#include <windows.h>

#include <cmath>

namespace {

volatile std::sig_atomic_t* g_stop = nullptr;
HANDLE g_wake = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (g_stop) *g_stop = 1;
        if (g_wake) SetEvent(g_wake);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void ConsoleStop_Catch(volatile std::sig_atomic_t* stop) {
    if (!g_wake) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_stop = stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ConsoleStop_Wait(double seconds) {
    DWORD ms = seconds > 0 ? static_cast<DWORD>(std::ceil(seconds * 1000.0)) : 0;
    if (g_wake)
        WaitForSingleObject(g_wake, ms);
    else
        Sleep(ms);
}
