// The `orlix` program as a user runs it, against orlix-sim.

#include "coordinator/record.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs orlix with args until it ends (30 s at most) and collects what it printed.
Ran Orlix(const std::vector<std::string>& args) {
    return RunProgram("orlix", args);
}

// Counts newline characters only, so a last line without a trailing newline is not counted ("a\nb"
// gives 1). The tests compare this count with record counts, so every printed record must end in
// '\n'.
int Lines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// prefix_ belongs to each test of the fixture; only the link-configuration test writes a file into
// it.
class OrlixCli : public ::testing::Test {
  protected:
    TempPrefix prefix_;
};

// The simulator is asked for TCP port 0 and the test connects to whatever port tcpPort() reports.
// The output must be exactly one line: the type code 472, a space and the name.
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
        // Parsing without exceptions turns a line that is not JSON into a discarded value, which
        // is skipped. A missing "code" reads as -1 and never matches.
        auto j = nlohmann::json::parse(line, nullptr, false);
        // Lines with a non-null "fault", or whose "reply" is not a string, are not counted.
        if (j.is_discarded() || j.value("code", -1) != code || !j["fault"].is_null() ||
            !j["reply"].is_string())
            continue;
        // Layout: characters 0-7 are dest, src, tag and status (two hex digits each), and the last
        // two are the checksum.
        std::string reply = j["reply"].get<std::string>(); // dest src tag status ... xor
        // Only replies with status "00" count, and only the characters between the 8-character
        // header and the 2-character checksum are kept. A 14-character reply gives 4 field
        // characters, and a 10-character reply gives an empty field.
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
    // Three records are queued in the simulator beforehand, and "records --json" must print each
    // one as one JSON object per line, in the order the simulator sent them.
    Ran run = Orlix({"--device", sim.ptyPath(), "records", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> records = RepliesTo(sim, 0x82);
    ASSERT_EQ(records.size(), 3u);
    std::istringstream lines(run.out);
    std::string line;
    size_t count = 0;
    // The loop stops at the number of logged records so that records[count] stays in range. Any
    // extra output lines are caught by the line count below.
    while (std::getline(lines, line) && count < records.size()) {
        SCOPED_TRACE(line);
        KTR218Record d;
        ASSERT_EQ(KTR218_DecodeRecord(records[count].c_str(), &d), 0);
        // 16 hex digits plus the terminator, and 8 serial characters plus the terminator.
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
    // Draining must have emptied the queue, so a following fifo command prints 0.
    EXPECT_EQ(Orlix({"--device", sim.ptyPath(), "fifo"}).out, "0\n");
}

// Modules keep reporting while the records are fetched: records takes as many as the
// first count said, and leaves the newer ones waiting.
TEST_F(OrlixCli, RecordsFetchWhatTheFirstCountSaidThenStop) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--modules", "5", "--report-interval", "0.01",
                    "--fifo", "20", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // With five modules reporting every 0.01 s, the queue keeps growing after the first count is
    // taken.
    Ran run = Orlix({"--device", sim.ptyPath(), "records"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> counts = RepliesTo(sim, 0x81);
    // Exactly one FIFO-count reply shows that records asked for the count only once.
    ASSERT_EQ(counts.size(), 1u);
    const int first = std::stoi(counts[0], nullptr, 16);
    // The queue started with 20 records, so the first count is at least 20.
    EXPECT_GE(first, 20);
    EXPECT_EQ(Lines(run.out), first);
    EXPECT_EQ(RepliesTo(sim, 0x82).size(), static_cast<size_t>(first));
    // Each plain-text record line carries eight '=' characters, so 8 × first shows that every line
    // is a whole record.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '='), 8 * first) << run.out;
}

// --follow prints more than the first count said, until it is told to stop; then 0.
TEST_F(OrlixCli, RecordsFollowUntilInterruptedOrTerminated) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--modules", "2", "--report-interval", "0.05",
                    "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Both signals are tried against the same simulator, so earlier runs' count replies are
    // already in its log.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // The number of count replies logged so far marks where this run's first count will appear
        // in the log.
        const size_t polls = RepliesTo(sim, 0x81).size();
        Program orlix("orlix", {"--device", sim.ptyPath(), "records", "--follow", "--json"});
        ASSERT_TRUE(orlix.started()) << orlix.error();
        EXPECT_TRUE(WaitFor([&] { return Lines(orlix.out()) >= 1; }, 30.0)) << orlix.err();
        // The first line comes after the first count is logged.
        const std::vector<std::string> counts = RepliesTo(sim, 0x81);
        // If no new count is logged yet, first falls back to 0 and the wait below only needs three
        // lines.
        const int first = counts.size() > polls ? std::stoi(counts[polls], nullptr, 16) : 0;
        // Waiting for three lines beyond the first count proves --follow kept fetching past it.
        EXPECT_TRUE(WaitFor([&] { return Lines(orlix.out()) >= first + 3; }, 30.0))
            << first << " " << orlix.err();
        orlix.signal(signal);
        // The signal must end the program with status 0 and nothing on stderr.
        EXPECT_EQ(orlix.wait(), 0) << orlix.err();
        EXPECT_EQ(orlix.err(), "");
        EXPECT_GE(Lines(orlix.out()), first + 3);
        std::istringstream lines(orlix.out());
        std::string line;
        // Every line must parse as a JSON object, so no half-written line may be left at the end.
        while (std::getline(lines, line))
            EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << line;
    }
}

TEST_F(OrlixCli, RecordsFollowEndsWhenTheLinkFails) {
    TempDir dir;
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--pty", dir.file("com"), "--modules", "1", "--report-interval", "0.05"});
    ASSERT_TRUE(sim->ok()) << sim->error();
    // A short --timeout makes a missing reply show up quickly once the simulator is gone.
    Program orlix("orlix", {"--device", sim->ptyPath(), "--timeout", "0.1", "records", "--follow"});
    ASSERT_TRUE(orlix.started()) << orlix.error();
    EXPECT_TRUE(WaitFor([&] { return Lines(orlix.out()) >= 1; }, 20.0)) << orlix.err();
    // Destroying the SimProcess through the unique_ptr removes the simulator while orlix is still
    // following.
    sim.reset(); // the coordinator goes away
    const int status = orlix.wait(10.0);
    // Status 2 or 3 is accepted, the codes the failures test expects for a link that cannot be
    // reached and for no reply. Exactly one error line must be printed.
    EXPECT_TRUE(status == 2 || status == 3) << status << " " << orlix.err();
    EXPECT_EQ(Lines(orlix.err()), 1) << orlix.err();
}

// A port that another orlix reads is refused, with that process named; the first keeps
// every record the coordinator gives.
TEST_F(OrlixCli, APortInUseIsRefusedWithItsHolderNamed) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--modules", "3", "--report-interval", "0.02",
                    "--fifo", "10", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program first("orlix", {"--device", sim.ptyPath(), "records", "--follow", "--json"});
    ASSERT_TRUE(first.started()) << first.error();
    EXPECT_TRUE(WaitFor([&] { return Lines(first.out()) >= 1; }, 30.0)) << first.err();
    for (int i = 0; i < 3; ++i) {
        // Three tries in a row show that each refusal leaves the port held by the first program.
        Ran second = Orlix({"--device", sim.ptyPath(), "records"});
        EXPECT_EQ(second.status, 2) << second.err;
        EXPECT_EQ(second.out, "");
        EXPECT_NE(second.err.find("the serial port is in use by another program (PID " +
                                  std::to_string(first.pid()) + ", orlix)"),
                  std::string::npos)
            << second.err;
    }
    const int before = Lines(first.out());
    // The first program must keep receiving records after the refused attempts.
    EXPECT_TRUE(WaitFor([&] { return Lines(first.out()) >= before + 5; }, 30.0)) << first.err();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.err();
    // The first program's line count equals every record reply the simulator logged, so the
    // refused attempts fetched no records and none were lost.
    EXPECT_EQ(static_cast<size_t>(Lines(first.out())), RepliesTo(sim, 0x82).size());
    // Once it has gone, the port is free again.
    EXPECT_EQ(Orlix({"--device", sim.ptyPath(), "fifo"}).status, 0);
}

// Without link options the link configuration file under the prefix decides.
TEST_F(OrlixCli, LinkConfigurationFileIsUsedWithoutLinkOptions) {
    SimProcess sim({"--tcp", "0", "--report-interval", "0", "--fifo", "4"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The file under the prefix names the TCP link, its port and its server address through these
    // keys. No --tcp or --device option is given.
    prefix_.write("C:\\Orlix.Kfg", "#TypLacza PolaczeniePrzezOrlixTCP\n#NrPortuTCP " +
                                       std::to_string(sim.tcpPort()) +
                                       "\n#NazwaServeraOrlixTCP 127.0.0.1\n");
    Ran run = Orlix({"fifo"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The simulator was given four queued records, so "4" shows the connection went to this
    // simulator.
    EXPECT_EQ(run.out, "4\n");
}

struct Failure {
    // The test prepends "--device" and the simulator's pty path to these.
    std::vector<std::string> args; // after the link options
    int status;
};

// Each failure exits with the command's result code and says so in one line.
TEST_F(OrlixCli, FailuresExitWithTheResultCode) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com"), "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // An invalid selector "C" and a too-short serial fail with 1. Silence at address 41 fails with
    // 3. Module 65000 fails with the coordinator's own status, 7.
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
    // Nothing is expected to listen on port 1 of the local host, so the link itself fails and the
    // exit code is 2.
    Ran closed = Orlix({"--tcp", "127.0.0.1:1", "fifo"});
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(Lines(closed.err), 1) << closed.err;
}

// A status of 1, 2 or 3 is the instrument's answer, not the library's own failure.
TEST_F(OrlixCli, InstrumentStatusIsToldAsSuch) {
    TempDir dir;
    // The simulator answers the FIFO count (0x81) with status 2, which is the same number as the
    // link-failure exit code.
    SimProcess sim({"--pty", dir.file("com"), "--report-interval", "0", "--status-for", "0x81:2"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Ran status = Orlix({"--device", sim.ptyPath(), "fifo", "40"});
    EXPECT_EQ(status.status, 2);
    // The exit code alone cannot tell the cases apart, so the message must say the 2 came from the
    // instrument.
    EXPECT_EQ(status.err, "orlix: fifo: instrument status 2\n");
    Ran silent = Orlix({"--device", sim.ptyPath(), "--timeout", "0.1", "identify", "41"});
    EXPECT_EQ(silent.status, 3);
    EXPECT_EQ(silent.err, "orlix: identify: no reply or a bad reply\n");
}

} // namespace
