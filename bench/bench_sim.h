#pragma once
// orlix-sim for the benchmarks: started with given options, its ready line read, stopped;
// and a write that delivers every byte.

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- orlix-sim -----------------------------------------------------------------------------

struct Sim {
    pid_t pid = -1;
    std::string pty;
    int port = 0;
};

// Starts orlix-sim with the given options and reads its ready line:
// "orlix-sim ready pty=<PATH> tcp=<PORT>".
inline bool StartSimWith(const std::vector<std::string>& options, Sim* sim) {
    std::string binary = std::string(ORLIX_BIN_DIR) + "/orlix-sim";
    std::vector<const char*> argv{binary.c_str()};
    for (const std::string& o : options)
        argv.push_back(o.c_str());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int spawned = posix_spawn(&sim->pid, argv[0], &actions, nullptr,
                              const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    double deadline = Now() + 10;
    while (spawned == 0 && line.find('\n') == std::string::npos && Now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(out[0], &c, 1) != 1) break;
        line += c;
    }
    close(out[0]);
    auto pty = line.find("pty="), tcp = line.find(" tcp=");
    if (pty == std::string::npos || tcp == std::string::npos) return false;
    sim->pty = line.substr(pty + 4, tcp - pty - 4);
    sim->port = std::atoi(line.c_str() + tcp + 5);
    return true;
}

// A pty and a relay port, no reports, `fifo` records waiting.
inline bool StartSim(const std::string& ptyLink, Sim* sim, const char* fifo = "65535") {
    return StartSimWith({"--pty", ptyLink, "--tcp", "0", "--fifo", fifo, "--report-interval", "0"},
                        sim);
}

inline void StopSim(const Sim& sim) {
    if (sim.pid <= 0) return;
    kill(sim.pid, SIGTERM);
    waitpid(sim.pid, nullptr, 0);
}

// ---- byte helpers --------------------------------------------------------------------------

inline bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
