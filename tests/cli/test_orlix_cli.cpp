// The `orlix` program as a user runs it, against orlix-sim.

#include "support/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs orlix with args until it ends (30 s at most) and collects what it printed.
Ran Orlix(std::vector<std::string> args) {
    Ran run;
    args.insert(args.begin(), std::string(ORLIX_BIN_DIR) + "/orlix");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = spawned == 0 ? 2 : 0;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            else
                fds[i].fd = -1, --open;
        }
    }
    close(out[0]);
    close(err[0]);
    if (spawned != 0) return run;
    if (open > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

int Lines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class OrlixCli : public ::testing::Test {
  protected:
    void SetUp() override { setenv("ORLIX_PREFIX", prefix_.path().c_str(), 1); }
    TempDir prefix_;
};

TEST_F(OrlixCli, IdentifyPrintsTypeCodeAndName) {
    TempDir dir;
    SimProcess sim({"--tcp", "0", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran run = Orlix({"--tcp", "127.0.0.1:" + std::to_string(sim.tcpPort()), "identify", "40"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "472 Przyrząd nieznany\n");
}

TEST_F(OrlixCli, RecordsDrainTheQueueAsJsonLines) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--fifo", "3", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran run = Orlix({"--device", sim.ptyPath(), "records", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["identity"].get<std::string>().size(), 16u);
        EXPECT_EQ(j["serial"].get<std::string>().size(), 8u);
        for (const char* key :
             {"address", "level", "status", "flowRate", "setPoint", "aux1", "aux2"})
            EXPECT_TRUE(j[key].is_number()) << key;
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Orlix({"--device", sim.ptyPath(), "fifo"}).out, "0\n");
}

// Without link options the link configuration file under the prefix decides.
TEST_F(OrlixCli, LinkConfigurationFileIsUsedWithoutLinkOptions) {
    SimProcess sim({"--tcp", "0", "--report-interval", "0", "--fifo", "4"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_EQ(system(("mkdir -p '" + prefix_.file("c") + "'").c_str()), 0);
    std::ofstream(prefix_.file("c/Orlix.Kfg")) << "#TypLacza PolaczeniePrzezOrlixTCP\n"
                                               << "#NrPortuTCP " << sim.tcpPort() << "\n"
                                               << "#NazwaServeraOrlixTCP 127.0.0.1\n";
    Ran run = Orlix({"fifo"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4\n");
}

struct Failure {
    std::vector<std::string> args; // after the link options
    int status;
};

// Each failure exits with the command's result code and says so in one line.
TEST_F(OrlixCli, FailuresExitWithTheResultCode) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const Failure failures[] = {
        {{"read-llong", "40", "C"}, 1},
        {{"set-serial", "40", "SHORT"}, 1},
        {{"--timeout", "0.1", "identify", "41"}, 3}, // nobody at 41
        {{"power", "40", "65000", "1"}, 7},          // no such module: the coordinator's status
    };
    for (const auto& f : failures) {
        std::vector<std::string> args = {"--device", sim.ptyPath()};
        args.insert(args.end(), f.args.begin(), f.args.end());
        Ran run = Orlix(args);
        EXPECT_EQ(run.status, f.status) << f.args[0] << ": " << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    Ran closed = Orlix({"--tcp", "127.0.0.1:1", "fifo"});
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(Lines(closed.err), 1) << closed.err;
}

// A status of 1, 2 or 3 is the instrument's answer, not the library's own failure.
TEST_F(OrlixCli, InstrumentStatusIsToldAsSuch) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--report-interval", "0", "--status-for", "0x81:2"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran status = Orlix({"--device", sim.ptyPath(), "fifo", "40"});
    EXPECT_EQ(status.status, 2);
    EXPECT_EQ(status.err, "orlix: fifo: instrument status 2\n");
    Ran silent = Orlix({"--device", sim.ptyPath(), "--timeout", "0.1", "identify", "41"});
    EXPECT_EQ(silent.status, 3);
    EXPECT_EQ(silent.err, "orlix: identify: no reply or a bad reply\n");
}

} // namespace
