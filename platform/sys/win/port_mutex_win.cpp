// Windows: the named mutex that marks a serial port as taken by a process of this system.
#include "platform/sys/win/port_mutex_win.h"

#include <cctype>
#include <string>

namespace sysimpl {

// A mutex name holds no "\": "\\.\COM3" becomes "orlix-port://./COM3".
static std::string MutexName(const char* device) {
    std::string name = "orlix-port:";
    for (const char* p = device; *p; ++p)
        name += *p == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return name;
}

HANDLE TakePortMutex(const char* device, bool* held) {
    *held = false;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexName(device).c_str());
    if (!mutex) return nullptr;
    DWORD got = WaitForSingleObject(mutex, 0);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return mutex; // abandoned: its owner died
    *held = got == WAIT_TIMEOUT;
    CloseHandle(mutex);
    return nullptr;
}

void ReleasePortMutex(HANDLE mutex) {
    if (!mutex) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace sysimpl
