// Deadline-bounded waits on descriptors.
#include "platform/sys/waits.h"

#include <cerrno>
#include <ctime>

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

} // namespace sysimpl
