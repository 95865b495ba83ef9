// The `orlix` program as a user runs it, against orlix-sim.

#include "coordinator/record.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

// orlix started with args, its standard output and error on pipes.
struct Started {
    pid_t pid = -1;
    int out = -1, err = -1;
};

Started Start(std::vector<std::string> args) {
    Started started;
    args.insert(args.begin(), std::string(ORLIX_BIN_DIR) + "/orlix");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    int spawned = posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    started.out = out[0];
    started.err = err[0];
    if (spawned != 0) started.pid = -1;
    return started;
}

// Collects what a started orlix prints until both pipes close, or the deadline passes;
// true once outWanted complete lines are on stdout (when it is above 0).
bool Collect(Started& s, Ran* run, std::chrono::steady_clock::time_point deadline,
             int outWanted = 0) {
    pollfd fds[2] = {{s.out, POLLIN, 0}, {s.err, POLLIN, 0}};
    std::string* sinks[2] = {&run->out, &run->err};
    int open = (s.out >= 0) + (s.err >= 0);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (outWanted > 0 && std::count(run->out.begin(), run->out.end(), '\n') >= outWanted)
            return true;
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
    return open == 0;
}

// Waits for a started orlix to end (after Collect saw its pipes close) and closes them.
void Finish(Started& s, Ran* run, bool ended) {
    close(s.out);
    close(s.err);
    if (s.pid < 0) return;
    if (!ended) kill(s.pid, SIGKILL);
    int status = 0;
    waitpid(s.pid, &status, 0);
    run->status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs orlix with args until it ends (30 s at most) and collects what it printed.
Ran Orlix(std::vector<std::string> args) {
    Ran run;
    Started s = Start(std::move(args));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = s.pid >= 0 && Collect(s, &run, deadline);
    Finish(s, &run, ended);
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

// The fields of the replies the simulator sent to command code, in order.
std::vector<std::string> RepliesTo(const SimProcess& sim, int code) {
    std::vector<std::string> fields;
    for (const std::string& line : sim.logLines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || j.value("code", -1) != code || !j["fault"].is_null() ||
            !j["reply"].is_string())
            continue;
        std::string reply = j["reply"].get<std::string>(); // dest src tag status ... xor
        if (reply.size() >= 10 && reply.compare(6, 2, "00") == 0)
            fields.push_back(reply.substr(8, reply.size() - 10));
    }
    return fields;
}

TEST_F(OrlixCli, RecordsDrainTheQueueAsJsonLinesWithTheProgramsValues) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--fifo", "3", "--report-interval", "0", "--log",
                    dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran run = Orlix({"--device", sim.ptyPath(), "records", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> records = RepliesTo(sim, 0x82);
    ASSERT_EQ(records.size(), 3u);
    std::istringstream lines(run.out);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line) && count < records.size()) {
        SCOPED_TRACE(line);
        KTR218Record d;
        ASSERT_EQ(KTR218_DecodeRecord(records[count].c_str(), &d), 0);
        char identity[17], serial[9];
        std::snprintf(identity, sizeof identity, "%016llX",
                      static_cast<unsigned long long>(d.identity));
        KTR218_MakeSerialText(d.identity, serial);
        auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["identity"], identity);
        EXPECT_EQ(j["serial"], serial);
        EXPECT_EQ(j["address"], d.networkAddress);
        EXPECT_EQ(j["level"], d.level);
        EXPECT_EQ(j["status"], d.status);
        // Exactly the single-precision values the program shows.
        EXPECT_EQ(j["flowRate"].get<double>(), double{d.flowRate});
        EXPECT_EQ(j["setPoint"].get<double>(), double{d.setPoint});
        EXPECT_EQ(j["aux1"].get<double>(), double{d.aux1});
        EXPECT_EQ(j["aux2"].get<double>(), double{d.aux2});
        ++count;
    }
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Lines(run.out), 3);
    EXPECT_EQ(Orlix({"--device", sim.ptyPath(), "fifo"}).out, "0\n");
}

// Modules keep reporting while the records are fetched: records takes as many as the
// first count said, and leaves the newer ones waiting.
TEST_F(OrlixCli, RecordsFetchWhatTheFirstCountSaidThenStop) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--modules", "5", "--report-interval", "0.01",
                    "--fifo", "20", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran run = Orlix({"--device", sim.ptyPath(), "records"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> counts = RepliesTo(sim, 0x81);
    ASSERT_EQ(counts.size(), 1u);
    const int first = std::stoi(counts[0], nullptr, 16);
    EXPECT_GE(first, 20);
    EXPECT_EQ(Lines(run.out), first);
    EXPECT_EQ(RepliesTo(sim, 0x82).size(), static_cast<size_t>(first));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '='), 8 * first) << run.out;
}

// --follow prints more than the first count said, until it is told to stop; then 0.
TEST_F(OrlixCli, RecordsFollowUntilInterruptedOrTerminated) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--modules", "2", "--report-interval", "0.05",
                    "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const size_t polls = RepliesTo(sim, 0x81).size();
        Ran run;
        Started s = Start({"--device", sim.ptyPath(), "records", "--follow", "--json"});
        ASSERT_GE(s.pid, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        EXPECT_TRUE(Collect(s, &run, deadline, 1)) << run.err;
        // The first line comes after the first count is logged.
        const std::vector<std::string> counts = RepliesTo(sim, 0x81);
        const int first = counts.size() > polls ? std::stoi(counts[polls], nullptr, 16) : 0;
        EXPECT_TRUE(Collect(s, &run, deadline, first + 3)) << first << " " << run.err;
        kill(s.pid, signal);
        bool ended = Collect(s, &run, deadline);
        Finish(s, &run, ended);
        EXPECT_TRUE(ended);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_GE(Lines(run.out), first + 3);
        std::istringstream lines(run.out);
        std::string line;
        while (std::getline(lines, line))
            EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << line;
    }
}

TEST_F(OrlixCli, RecordsFollowEndsWhenTheLinkFails) {
    TempDir dir;
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--pty", dir.file("com"), "--modules", "1", "--report-interval", "0.05"});
    ASSERT_TRUE(sim->ok()) << sim->error();
    Ran run;
    Started s = Start({"--device", sim->ptyPath(), "--timeout", "0.1", "records", "--follow"});
    ASSERT_GE(s.pid, 0);
    auto now = std::chrono::steady_clock::now();
    EXPECT_TRUE(Collect(s, &run, now + std::chrono::seconds(20), 1)) << run.err;
    sim.reset(); // the coordinator goes away
    bool ended = Collect(s, &run, now + std::chrono::seconds(30));
    Finish(s, &run, ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(run.status == 2 || run.status == 3) << run.status << " " << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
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
