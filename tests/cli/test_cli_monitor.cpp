// `orlix monitor` as a user runs it, against orlix-sim over a pseudo-terminal and over the
// relay: its JSON lines, the rules of the program's polling, and a clean stop.

#include "coordinator/record.h"
#include "support/monitor_lines.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include "pumps/record_log.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared here because the last test hands the test process's own environment to posix_spawn, so
// the monitor it starts sees the same variables as the test.
extern char** environ;

namespace {

using nlohmann::json;

// Formats the 64-bit identity as sixteen upper-case hex digits, zero-padded, so 0x1A becomes
// "000000000000001A"; the 17-byte buffer holds those sixteen digits and the terminator.
std::string IdentityText(uint64_t identity) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(identity));
    return text;
}

// The line says what the record said, exactly in single precision, as `orlix records` does.
void ExpectRecord(const json& line, const std::string& record) {
    // An ASSERT in this void helper returns only from the helper: if the record does not decode,
    // the field checks below are skipped but the calling loop goes on with the next line.
    KTR218Record r;
    ASSERT_EQ(KTR218_DecodeRecord(record.c_str(), &r), 0);
    char serial[9];
    KTR218_MakeSerialText(r.identity, serial);
    EXPECT_EQ(line["coordinator"], "KTR21801");
    EXPECT_EQ(line["identity"], IdentityText(r.identity));
    EXPECT_EQ(line["serial"], serial);
    EXPECT_EQ(line["address"], r.networkAddress);
    EXPECT_EQ(line["level"], r.level);
    EXPECT_EQ(line["status"], r.status);
    // The pump flag follows bit 0 of the status alone: a status of 3 must give true, a status of 2
    // false.
    EXPECT_EQ(line["pump"], (r.status & 1) != 0);
    // The braced conversion to double compares the printed number with the decoded value exactly,
    // with no tolerance, so any rounding in the JSON text fails here.
    EXPECT_EQ(line["flowRate"].get<double>(), double{r.flowRate});
    EXPECT_EQ(line["setPoint"].get<double>(), double{r.setPoint});
    EXPECT_EQ(line["aux1"].get<double>(), double{r.aux1});
    EXPECT_EQ(line["aux2"].get<double>(), double{r.aux2});
}

// Each test gets its own prefix and folder; MonitorLogPlace reads the default data folder through
// prefix_.host.
class MonitorCli : public ::testing::Test {
  protected:
    TempPrefix prefix_;
    TempDir dir_;
};

TEST_F(MonitorCli, OverAPtyEachRecordAndEachStaleModuleIsOneJsonLine) {
    // ListSerials is given the same module count and seed as the simulator, so serials[i] names
    // the same modules the simulator runs.
    const std::vector<std::string> seed = {"--modules", "3", "--seed", "11"};
    const std::vector<std::string> serials = ListSerials(seed);
    ASSERT_EQ(serials.size(), 3u);
    // Only serials[1] gets an entry; the checks below take the first quoted text as the comment
    // and the second as the name.
    const std::string associations =
        WriteFile(dir_.file("serial number associates.txt"),
                  "#" + serials[1] + " \"Hall B\" \"Pump at the north door\"\n");
    std::vector<std::string> options = seed;
    // Six records from three modules means two records each; --deterministic keeps their order
    // fixed so the simulator's replies and the monitor's lines can be paired by index.
    options.insert(options.end(), {"--pty", dir_.file("com"), "--fifo", "6", "--report-interval",
                                   "0", "--deterministic", "--log", dir_.file("sim.log")});
    SimProcess sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--interval", "0.2",
                              "--stale-after", "1", "--associations", associations});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    // Three events are awaited, one for each module going stale once no record has come for the
    // one second of --stale-after.
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "event") >= 3; }, 30.0))
        << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(monitor.err(), "");

    // The replies the simulator logged under code 0x82 are matched one to one, in order, with the
    // monitor's record lines.
    const std::vector<std::string> records = SimReplies(sim, 0x82);
    const std::vector<json> lines = MonitorLines(monitor.out(), "record");
    ASSERT_EQ(records.size(), 6u);
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        ExpectRecord(lines[i], records[i]);
        EXPECT_EQ(lines[i]["records"], i < 3 ? 1 : 2);
        EXPECT_EQ(lines[i]["stale"], false);
        bool named = lines[i]["serial"] == serials[1];
        EXPECT_EQ(lines[i]["name"],
                  named ? "Pump at the north door"
                        : "KTR218user SN.:" + lines[i]["serial"].get<std::string>());
        EXPECT_EQ(lines[i]["comment"], named ? "Hall B" : "-");
    }
    const std::vector<json> all = MonitorLines(monitor.out(), "");
    // The stale events come in the order of the serial list, so all[6] is serials[0] and all[8] is
    // serials[2].
    for (size_t i = 6; i < all.size(); ++i) { // after the records, the three modules go stale
        EXPECT_EQ(all[i]["type"], "event");
        EXPECT_EQ(all[i]["event"], "stale");
        EXPECT_EQ(all[i]["serial"], serials[i - 6]);
    }
    // Six records plus three stale events: any other line, such as a poll or log line, would break
    // this count.
    EXPECT_EQ(all.size(), 9u);
}

// The relay goes away and comes back (the same modules behind it): the link is opened again,
// and a module that had gone stale reports again.
TEST_F(MonitorCli, OverTheRelayAStaleModuleReportsAgainAfterTheRelayReturns) {
    const std::vector<std::string> options = {
        "--modules", "1", "--seed", "7", "--fifo", "1", "--report-interval", "0"};
    std::vector<std::string> first = options;
    // Port 0 lets the first simulator choose a free port, which is read back and given to the
    // second so the monitor's address stays valid.
    first.insert(first.end(), {"--tcp", "0"});
    auto sim = std::make_unique<SimProcess>(first);
    ASSERT_TRUE(sim->ok()) << sim->error();
    const std::string port = std::to_string(sim->tcpPort());
    Program monitor("orlix", {"--tcp", "127.0.0.1:" + port, "monitor", "--interval", "0.2",
                              "--stale-after", "1"});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    // The one event awaited is the module going stale while the relay is still up.
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "event") >= 1; }, 30.0))
        << monitor.output();

    // Destroying the first simulator drops the relay under the running monitor before the second
    // takes over its port.
    sim.reset();
    std::vector<std::string> second = options;
    second.insert(second.end(), {"--tcp", port});
    sim = std::make_unique<SimProcess>(second);
    ASSERT_TRUE(sim->ok()) << sim->error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 2; }, 60.0))
        << monitor.output();
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();

    std::vector<std::string> kinds;
    for (const json& line : MonitorLines(monitor.out(), ""))
        kinds.push_back(line["type"] == "record" ? "record" : line["event"].get<std::string>());
    EXPECT_EQ(kinds, (std::vector<std::string>{"record", "stale", "reporting", "record"}));
    const std::vector<json> records = MonitorLines(monitor.out(), "record");
    EXPECT_EQ(records[1]["identity"], records[0]["identity"]);
    // A count of 2 shows the monitor kept the module's tally across the lost and reopened link.
    EXPECT_EQ(records[1]["records"], 2);
    EXPECT_NE(monitor.err().find("the link is lost"), std::string::npos) << monitor.err();
    EXPECT_NE(monitor.err().find("the link is back"), std::string::npos) << monitor.err();
}

// The program follows 20 modules; a 21st is told once on stderr and its records are dropped.
TEST_F(MonitorCli, TwentyModulesAreFollowed) {
    // Twenty-one modules with 42 records give two records each; only the first twenty modules'
    // forty records may become lines.
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "21", "--fifo", "42",
                    "--report-interval", "0", "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--associations", ""});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 40; }, 60.0))
        << monitor.output();
    // Waiting until all 42 were delivered makes sure the 21st module's records were really offered
    // and dropped, not merely still queued.
    ASSERT_TRUE(WaitFor([&] { return SimReplies(sim, 0x82).size() >= 42; }, 30.0));
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(CountLines(monitor.out(), "record"), 40u);
    // No seed is passed here, just as the simulator was started without one, so index 20 is the
    // serial of the module left out.
    EXPECT_EQ(monitor.err(), "orlix monitor: module " + ListSerials({"--modules", "21"})[20] +
                                 " ignored: 20 modules are followed already\n");
}

// A stop ends the exchange under way and nothing after it: with a silent coordinator and a
// 2 s time-out a poll would last five time-outs.
TEST_F(MonitorCli, StopsWithinOneExchangesTimeOut) {
    // With never-answered and a 2 s time-out, each exchange waits out its full time-out, so a
    // whole poll would take 10 s.
    SimProcess sim({"--pty", dir_.file("com"), "--fail", "never-answered", "--report-interval", "0",
                    "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "--timeout", "2", "monitor"});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    // The first simulator log line shows an exchange is under way before the stop is sent.
    ASSERT_TRUE(sim.waitForLogLines(1, 30.0));
    const double stopped = monotonicSeconds();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    // Under 4 s allows the exchange in progress to run out, but not the rest of the poll.
    EXPECT_LT(monotonicSeconds() - stopped, 4.0);
    // At most two lines means no new exchange began after the stop.
    EXPECT_LE(sim.logLines().size(), 2u);
    EXPECT_EQ(monitor.out(), "");
}

// The record log as the program writes it: in the data folder unless given, none with
// --no-log.
struct LogPlace {
    const char* name;
    const char* option; // "" none, "--log-dir" with a folder of the test's, "--no-log"
    bool written;
};
void PrintTo(const LogPlace& c, std::ostream* os) {
    *os << c.name;
}

class MonitorLogPlace : public MonitorCli, public ::testing::WithParamInterface<LogPlace> {};

TEST_P(MonitorLogPlace, WritesTheDailyRecordLogWhereItIsTold) {
    SimProcess sim(
        {"--pty", dir_.file("com"), "--modules", "2", "--fifo", "4", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string option = GetParam().option;
    std::vector<std::string> args = {"--device", sim.ptyPath(),    "monitor", "--interval",
                                     "0.2",      "--associations", ""};
    // The DataFolder case adds nothing, and --log-dir is the only option followed by a folder.
    if (!option.empty()) args.push_back(option);
    if (option == "--log-dir") args.push_back(dir_.file("log"));
    Program monitor("orlix", args);
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 4; }, 30.0))
        << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(monitor.err(), "");
    char today[32];
    RecordLog_FileName(static_cast<double>(std::time(nullptr)), today);
    // Without --log-dir the file lies in the Windows-style data folder, reached through the
    // prefix's mapping to a host path.
    const std::string data =
        prefix_.host(std::string("C:\\ProgramData\\MERIDAX SoftWare Data\\") + today).string();
    // For NoLog the path checked is the default one, which must not exist.
    const std::string file = option == "--log-dir" ? dir_.file("log/") + today : data;
    if (!GetParam().written) {
        EXPECT_FALSE(std::filesystem::exists(data));
        return;
    }
    const std::string log = ReadFile(file);
    EXPECT_EQ(log.rfind(RecordLog_Header(), 0), 0u) << file;
    // Six newlines: the header, the "monitor start" line and the four records awaited above.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6); // the header, the start, 4 records
    EXPECT_NE(log.find(",\"monitor start\","), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Places, MonitorLogPlace,
                         ::testing::Values(LogPlace{"DataFolder", "", true},
                                           LogPlace{"GivenFolder", "--log-dir", true},
                                           LogPlace{"NoLog", "--no-log", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Today's file cannot be written (a folder stands at its place): one line on stderr and one
// JSON line when the lines begin to be lost, and again when they are written again.
TEST_F(MonitorCli, TellsWhenTheRecordLogFailsAndWhenItWorksAgain) {
    // A 0.1 s report interval keeps records coming, so writes keep being tried while the file is
    // blocked and after it is freed.
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0.1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    char today[32];
    RecordLog_FileName(static_cast<double>(std::time(nullptr)), today);
    const std::string file = dir_.file("log/") + today;
    // A folder at the file's path makes every attempt to open it as a file fail until it is
    // removed.
    std::filesystem::create_directories(file);
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--interval", "0.2",
                              "--associations", "", "--log-dir", dir_.file("log")});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "log") >= 1; }, 30.0))
        << monitor.output();
    // Removing the folder lets the next write create the file, which brings the second log line.
    std::filesystem::remove(file);
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "log") >= 2; }, 30.0))
        << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();

    const std::vector<json> lines = MonitorLines(monitor.out(), "log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["state"], "failing");
    EXPECT_EQ(lines[0]["path"], file);
    EXPECT_EQ(lines[1]["state"], "writing");
    const std::string failing = lines[0]["text"], writing = lines[1]["text"];
    EXPECT_EQ(failing.rfind("Record log: cannot write " + file + " since ", 0), 0u) << failing;
    EXPECT_EQ(writing.rfind("Record log: writing " + file + " again since ", 0), 0u) << writing;
    // Each change of state shows up twice: as a JSON line on stdout and as the same text on stderr
    // after the "orlix monitor: " prefix.
    EXPECT_EQ(monitor.err(), "orlix monitor: " + failing + "\norlix monitor: " + writing + "\n");
    EXPECT_EQ(ReadFile(file).rfind(RecordLog_Header(), 0), 0u);
}

// What the poll finds at the coordinator's address is told once per change: nothing while a
// KTR218 answers.
struct Absent {
    const char* name;
    std::vector<std::string> options;
    std::string end;
};
void PrintTo(const Absent& c, std::ostream* os) {
    *os << c.name;
}

class MonitorAbsent : public MonitorCli, public ::testing::WithParamInterface<Absent> {};

TEST_P(MonitorAbsent, ANoCoordinatorOrNoKtr218IsOneLinePerChange) {
    std::vector<std::string> options = {"--pty", dir_.file("com"), "--report-interval",
                                        "0",     "--log",          dir_.file("sim.log")};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    SimProcess sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "--timeout", "0.05", "monitor",
                              "--interval", "0.2", "--associations", ""});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    // Three polls: the first tells, the next two do not.
    ASSERT_TRUE(WaitFor([&] { return sim.logLines().size() >= 15; }, 30.0)) << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    const std::vector<json> all = MonitorLines(monitor.out(), "");
    // One line in all: a poll that ends the same way again adds nothing.
    ASSERT_EQ(all.size(), 1u) << monitor.out();
    EXPECT_EQ(all[0]["type"], "poll");
    EXPECT_EQ(all[0]["end"], GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(
    Coordinators, MonitorAbsent,
    ::testing::Values(Absent{"Silent", {"--drop-every", "1"}, "no coordinator"},
                      Absent{"OtherType", {"--type-code", "0x01E0"}, "not a KTR218"}),
    [](const auto& info) { return std::string(info.param.name); });

// `orlix monitor | head -1`: once its reader is gone, the monitor ends with status 0.
TEST_F(MonitorCli, EndsWithStatusZeroWhenItsReaderIsGone) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0.05"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The child's stdout is the write end of this pipe; its stderr goes to /dev/null, so a failed
    // write leaves no message the test reads.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child closes its copy of the read end, so once the parent closes its own no reader is
    // left and the monitor's next write fails.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string program = BuiltProgram("orlix");
    std::vector<std::string> args = {program,          "--device",   sim.ptyPath(),
                                     "monitor",        "--interval", "0.2",
                                     "--associations", "",           "--no-log"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copy of the write end lets the read loop see end of file if the monitor
    // exits before any newline.
    close(out[1]);
    char byte = 0;
    // Bytes are read one at a time up to the first newline, like head -1 reading its single line.
    while (read(out[0], &byte, 1) == 1 && byte != '\n') {
    }
    EXPECT_EQ(byte, '\n');
    close(out[0]); // as head -1 does after its line
    int status = -1;
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20.0);
    // A monitor still running after 20 s is killed and reaped so the test leaves no process
    // behind; the assert below then fails.
    if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    ASSERT_TRUE(ended);
    // A monitor killed by SIGPIPE would not count as exited, so this checks it leaves through a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
