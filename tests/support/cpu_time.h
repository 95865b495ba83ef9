#pragma once
// Processor time as the kernel counts it (POSIX only, no gtest, no Qt), for the tests that
// bound what a wait costs and for the benchmarks.
#include <sys/resource.h>

// User and system time together, in seconds.
inline double CpuSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// This process's, so far.
inline double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuSeconds(u);
}
