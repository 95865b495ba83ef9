#pragma once
// One process of this system on a serial port at a time. The opened device is locked with
// flock(), which the kernel lets go when the process ends, however it ends; beside it a
// lock file in the UUCP form (/run/lock/LCK..<device>, the PID in ten columns and a line
// feed; under <prefix>/lock/ when /run/lock is not writable) names the holder, so that a
// refused process can say who has the port.

namespace sysimpl {

// Locks the device open on fd (path is its name). True when this process now holds it;
// false when another process does, with its PID in *holder (0 when the lock file does not
// name one).
bool LockPort(int fd, const char* path, int* holder);
// Removes the lock file of a port that this process is letting go (the lock itself goes with
// the descriptor).
void UnlockPort(const char* path);

} // namespace sysimpl
