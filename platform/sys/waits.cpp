// Deadline-bounded waits on descriptors.
#include "platform/sys/waits.h"
#include "platform/wait_hook.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

WaitHook g_hook = nullptr;
bool g_inHook = false;

} // namespace

WaitHook SetWaitHook(WaitHook hook) {
    WaitHook previous = g_hook;
    g_hook = hook;
    return previous;
}

namespace sysimpl {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

static timespec Remaining(double deadline) {
    double left = deadline - Now();
    if (left < 0) left = 0;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(left);
    ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
    return ts;
}

int WaitFds(pollfd* fds, int count, double deadline) {
    for (;;) {
        timespec left = Remaining(deadline);
        int n = ppoll(fds, static_cast<nfds_t>(count), &left, nullptr);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

int WaitFd(int fd, short events, double deadline) {
    pollfd p{fd, events, 0};
    int n = WaitFds(&p, 1, deadline);
    return n > 0 ? p.revents : n;
}

// The end of the next slice of a wait: the deadline, or sooner while a hook is to be called.
static double SliceEnd(double deadline) {
    if (!g_hook || g_inHook) return deadline;
    return std::min(deadline, Now() + WAIT_HOOK_INTERVAL);
}

// After a slice in which nothing came: calls the hook. False when the wait is over.
static bool CallHookBefore(double deadline) {
    if (!g_hook || g_inHook || Now() >= deadline) return false;
    g_inHook = true;
    g_hook();
    g_inHook = false;
    return true;
}

int WaitFdCallingHook(const int* fd, short events, double deadline) {
    for (;;) {
        int ready = WaitFd(*fd, events, SliceEnd(deadline));
        if (ready != 0 || !CallHookBefore(deadline)) return ready;
        if (*fd < 0) return POLLNVAL;
    }
}

} // namespace sysimpl
