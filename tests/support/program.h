#pragma once
// A built program (orlix-sim, orlix, KTR218user) started for a test as a user starts it
// (POSIX, no Qt): its arguments, the test's environment with some variables changed,
// standard input from /dev/null, standard output and error kept in files.
//
//   Program app("KTR218user", {"port:3"}, {{"QT_QPA_PLATFORM", "offscreen"}});
//   ASSERT_TRUE(WaitFor([&] { return polled(); }, 30.0)) << app.output();
//   app.signal(SIGTERM);
//   EXPECT_EQ(app.wait(), 0);
//
//   Ran run = RunProgram("orlix", {"identify", "40"});   // to its end, 30 s at most

#include "support/temp_prefix.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

using ProgramEnv = std::map<std::string, std::string>;

// The path of a program built beside the test programs.
std::string BuiltProgram(const std::string& name);

class Program {
  public:
    // wait() gives this while the program still runs.
    static constexpr int kStillRunning = -1000;

    // program: a built program's name, or a path (with a '/').
    Program(const std::string& program, const std::vector<std::string>& args,
            const ProgramEnv& env = {});
    ~Program(); // a program still running is killed
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0 || ended_; }
    const std::string& error() const { return error_; } // why it did not start
    pid_t pid() const { return pid_; }

    // What it has printed so far.
    std::string out() const;
    std::string err() const;
    std::string output() const { return out() + err(); } // both, for failure messages

    bool running();
    void signal(int sig);
    // Waits up to boundSeconds for the end: the exit status, minus the signal's number
    // when a signal ended it, kStillRunning when it still runs.
    int wait(double boundSeconds = 30.0);
    // SIGTERM, then SIGKILL after boundSeconds; the status as wait() gives it. Idempotent.
    int stop(double boundSeconds = 5.0);

  private:
    bool reap(bool block);

    TempDir files_; // out and err
    std::string error_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = kStillRunning;
};

struct Ran {
    int status = Program::kStillRunning;
    std::string out, err;
};

// Runs a program to its end (killed after boundSeconds) and returns what it printed.
Ran RunProgram(const std::string& program, const std::vector<std::string>& args,
               const ProgramEnv& env = {}, double boundSeconds = 30.0);
