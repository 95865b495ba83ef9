// Windows: a serial connector is free when it opens for this process alone; Windows refuses
// the open of a port that another program holds (ERROR_ACCESS_DENIED), and a process of this
// system holds the port's mutex besides (port_mutex_win.h).
#include "platform/comport_state.h"
#include "platform/sys/win/port_mutex_win.h"
#include "platform/winpath.h"

#include <windows.h>

ComPortState GetComPortState(int port) {
    char device[64];
    if (port < 1 || MapComPort(port, device, sizeof device) != 0) return COM_PORT_ABSENT;
    bool held = false;
    HANDLE mutex = sysimpl::TakePortMutex(device, &held);
    if (held) return COM_PORT_BUSY;
    HANDLE h =
        CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD e = GetLastError();
    sysimpl::ReleasePortMutex(mutex);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return COM_PORT_FREE;
    }
    return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? COM_PORT_BUSY
                                                                    : COM_PORT_ABSENT;
}
