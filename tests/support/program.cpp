/*
 * Starts a program with posix_spawn, sends its standard output and error to two files in a private
 * temporary folder, and follows it until it ends. pid_ is positive only while the child is
 * unreaped. reap() is the one place that collects the child: it moves the status into status_ and
 * sets ended_, and running(), wait(), stop() and the destructor all end there.
 */
#include "support/program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The test's environment with env's variables set on top, as "NAME=value" strings.
std::vector<std::string> Environment(const ProgramEnv& env) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        // A variable that env also names is left out here, so it appears once with env's value; an
        // entry with no '=' is compared as a whole.
        if (env.count(entry.substr(0, entry.find('='))) == 0) out.push_back(entry);
    }
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string BuiltProgram(const std::string& name) {
#ifdef ORLIX_BIN_DIR
    return std::string(ORLIX_BIN_DIR) + "/" + name;
#else
    return name;
#endif
}

Program::Program(const std::string& program, const std::vector<std::string>& args,
                 const ProgramEnv& env) {
    // A name with no '/' is taken as a built program, so "orlix-sim" becomes its path in the build
    // folder, while "./x" is used as given.
    std::vector<std::string> argv{program.find('/') == std::string::npos ? BuiltProgram(program)
                                                                         : program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = Environment(env);
    const std::string out = files_.file("out"), err = files_.file("err");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The test's own descriptors (a pty it opened, sockets) must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int spawned = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                              Pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an errno value rather than -1; pid_ is reset so started() is false and
    // error_ says why.
    if (spawned != 0) {
        pid_ = -1;
        error_ = argv[0] + ": " + std::strerror(spawned);
    }
}

Program::~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    reap(true);
}

std::string Program::out() const {
    return ReadFile(files_.file("out"));
}

std::string Program::err() const {
    return ReadFile(files_.file("err"));
}

// True once the child has ended; its status is then kept.
bool Program::reap(bool block) {
    if (pid_ <= 0) return ended_;
    int status = 0;
    pid_t r;
    // Retried only when a signal interrupts waitpid; with WNOHANG a child still running gives 0,
    // which falls to the check below as an error does.
    while ((r = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r != pid_) return false;
    // A normal exit gives its code and a signal gives its number negated, so SIGTERM is -15, apart
    // from kStillRunning (-1000).
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    ended_ = true;
    pid_ = -1;
    return true;
}

bool Program::running() {
    return pid_ > 0 && !reap(false);
}

void Program::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int Program::wait(double boundSeconds) {
    WaitFor([this] { return !running(); }, boundSeconds);
    return status_;
}

int Program::stop(double boundSeconds) {
    if (pid_ <= 0) return status_;
    signal(SIGTERM);
    if (wait(boundSeconds) == kStillRunning) {
        signal(SIGKILL);
        reap(true);
    }
    return status_;
}

Ran RunProgram(const std::string& program, const std::vector<std::string>& args,
               const ProgramEnv& env, double boundSeconds) {
    Program p(program, args, env);
    Ran ran;
    if (!p.started()) {
        ran.err = p.error();
        return ran;
    }
    ran.status = p.wait(boundSeconds);
    // stop's result is not stored, so a run that outlived the bound reports kStillRunning even
    // after it is killed.
    if (ran.status == Program::kStillRunning) p.stop(1.0);
    ran.out = p.out();
    ran.err = p.err();
    return ran;
}
