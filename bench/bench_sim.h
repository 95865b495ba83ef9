#pragma once
// orlix-sim for the benchmarks: started with given options, its ready line read, stopped;
// a child started with its output on a pipe; and a write that delivers every byte.

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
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

// A child with standard output on a pipe (*out; /dev/null when out is null) and standard
// error on /dev/null unless showErrors. -1 when it does not start.
inline pid_t Spawn(const std::vector<std::string>& args, int* out, bool showErrors = false) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!showErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(fds[1]);
        *out = fds[0];
    }
    return pid;
}

// Starts orlix-sim with the given options and reads its ready line:
// "orlix-sim ready pty=<PATH> tcp=<PORT>".
inline bool StartSimWith(const std::vector<std::string>& options, Sim* sim) {
    std::vector<std::string> args{std::string(ORLIX_BIN_DIR) + "/orlix-sim"};
    args.insert(args.end(), options.begin(), options.end());
    int out = -1;
    sim->pid = Spawn(args, &out, true);
    std::string line;
    double deadline = Now() + 10;
    while (sim->pid > 0 && line.find('\n') == std::string::npos && Now() < deadline) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(out, &c, 1) != 1) break;
        line += c;
    }
    if (out >= 0) close(out);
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
