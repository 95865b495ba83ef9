#pragma once
// One process of this system on a serial port at a time, under Wine too. Windows refuses a
// second open of a port by itself, but Wine lets two processes open the same device: so the
// open port also holds a named mutex of its own ("orlix-port:" and the device name), which
// Windows lets go when the process ends, however it ends.
#include <windows.h>

namespace sysimpl {

// The mutex of device, taken: a handle, or nullptr when another process holds it (or on an
// error: *held says which).
HANDLE TakePortMutex(const char* device, bool* held);
void ReleasePortMutex(HANDLE mutex);

} // namespace sysimpl
