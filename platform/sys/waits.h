#pragma once
// Waits on descriptors with the remaining time as the limit, so no wait spins.
#include <poll.h>

namespace sysimpl {

double Now(); // monotonic seconds

// Waits until fd reports one of `events` or the deadline (monotonic seconds) passes.
// Returns the reported revents (POLLHUP/POLLERR included), 0 at the deadline, -1 on error.
int WaitFd(int fd, short events, double deadline);

// Same over several descriptors; returns the number of ready entries, 0, or -1.
int WaitFds(pollfd* fds, int count, double deadline);

// As WaitFd, calling the wait hook (wait_hook.h) every WAIT_HOOK_INTERVAL while nothing
// comes. *fd is read again after each call: a descriptor closed by the hook (-1) ends the
// wait with POLLNVAL.
int WaitFdCallingHook(const int* fd, short events, double deadline);

} // namespace sysimpl
