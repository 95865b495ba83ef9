#pragma once
// Counters for the benchmark: every heap allocation in the process (operator new and
// malloc/calloc/realloc), and the system calls the measuring thread makes through the
// calls the link uses (read, write, recv, send, ioctl and tcflush, poll and ppoll).
// Both count only on the thread that started them, so a responder thread in the same
// process is not counted.

#include <cstdarg>
#include <cstdlib>
#include <new>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace counters {
inline thread_local bool callsOn = false;
inline thread_local long calls = 0;
inline thread_local long heap = 0;

inline void CountHeap() {
    if (callsOn) ++heap;
}
inline void CountCall() {
    if (callsOn) ++calls;
}
// Both counters from zero, on this thread.
inline void Start() {
    heap = 0;
    calls = 0;
    callsOn = true;
}
inline void Stop() {
    callsOn = false;
}
} // namespace counters

#if !defined(__SANITIZE_ADDRESS__)
// glibc's own entry points do the work; the executable's definitions take precedence.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
    counters::CountHeap();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    counters::CountHeap();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    counters::CountHeap();
    return __libc_realloc(p, n);
}
}
#define ORLIX_COUNTS_MALLOC 1
static void* Allocate(std::size_t n) {
    return __libc_malloc(n);
}
#else
#define ORLIX_COUNTS_MALLOC 0
static void* Allocate(std::size_t n) {
    return std::malloc(n);
}
#endif

void* operator new(std::size_t n) {
    counters::CountHeap();
    if (void* p = Allocate(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    counters::CountHeap();
    return Allocate(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

// The calls themselves go straight to the kernel.
extern "C" {
ssize_t read(int fd, void* buf, size_t n) {
    counters::CountCall();
    return syscall(SYS_read, fd, buf, n);
}
ssize_t write(int fd, const void* buf, size_t n) {
    counters::CountCall();
    return syscall(SYS_write, fd, buf, n);
}
ssize_t recv(int fd, void* buf, size_t n, int flags) {
    counters::CountCall();
    return syscall(SYS_recvfrom, fd, buf, n, flags, nullptr, nullptr);
}
ssize_t send(int fd, const void* buf, size_t n, int flags) {
    counters::CountCall();
    return syscall(SYS_sendto, fd, buf, n, flags, nullptr, 0);
}
int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    counters::CountCall();
    return static_cast<int>(syscall(SYS_ioctl, fd, request, arg));
}
int tcflush(int fd, int queues) {
    counters::CountCall();
    return static_cast<int>(syscall(SYS_ioctl, fd, TCFLSH, queues));
}
int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t* mask) {
    counters::CountCall();
    timespec left{}; // the kernel writes the time left back
    if (timeout) left = *timeout;
    return static_cast<int>(syscall(SYS_ppoll, fds, n, timeout ? &left : nullptr, mask, _NSIG / 8));
}
int poll(struct pollfd* fds, nfds_t n, int timeoutMs) {
    counters::CountCall();
    timespec ts{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    return static_cast<int>(
        syscall(SYS_ppoll, fds, n, timeoutMs < 0 ? nullptr : &ts, nullptr, _NSIG / 8));
}
}
