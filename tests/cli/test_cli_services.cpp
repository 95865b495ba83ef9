// The service commands of `orlix` against orlix-sim, over a pseudo-terminal and the relay.

#include "cli/orlix_run.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// One row of the table. The expected status is the exit code, and `out` must match stdout exactly.
// The test also requires stderr to be empty exactly when `status` is 0.
struct CliCase {
    const char* name;
    std::vector<std::string> args; // after the link options
    int status;
    const char* out; // stdout exactly
};

// Every row runs once over the pseudo-terminal and once over TCP, so each expectation must hold on
// both links. The hex and decimal spellings must give the same result, for example "0x07" reports
// address 7 and "0x10" reads from the same cell as "16".
const CliCase kCases[] = {
    {"Nop", {"nop", "7"}, 0, ""},
    {"NopJson", {"nop", "0x07", "--json"}, 0, "{\"address\":7,\"result\":0}\n"},
    {"NopNobodyThere", {"nop", "9"}, 3, ""},
    {"Password", {"password", "7"}, 0, ""},
    {"PasswordClear", {"password", "7", "--clear"}, 0, ""},
    {"PasswordBadAddress", {"password", "1"}, 1, ""},
    {"RestartCause", {"restart-cause", "7"}, 0, "0x09 WatchDog, Power On Reset\n"},
    {"RestartCauseJson",
     {"restart-cause", "7", "--json", "--processor", "2"},
     0,
     "{\"address\":7,\"code\":9,\"text\":\"funkcja jeszcze nie rozpisana\"}\n"},
    {"IoReadUnwritten", {"io", "read", "7", "0x10", "2"}, 0, "00 00\n"},
    {"IoReadJson",
     {"io", "read", "7", "16", "1", "--json"},
     0,
     "{\"address\":7,\"start\":16,\"cells\":[0]}\n"},
    {"IoReadTooMany", {"io", "read", "7", "0", "63"}, 3, ""},
    {"IoWrite", {"io", "write", "7", "0xFFFF", "0x12", "255"}, 0, ""},
    {"IoWriteBadStart", {"io", "write", "7", "65536", "1"}, 1, ""},
    {"Subdevices", {"subdevices", "7"}, 0, "2\n0 1 1 256 519 SUB07-00\n1 2 1 257 519 SUB07-01\n"},
    {"SubdevicesNone",
     {"subdevices", "40", "--json"},
     0,
     "{\"address\":40,\"count\":0,\"devices\":[]}\n"},
    {"LoaderStart", {"loader", "start", "7"}, 0, ""},
    {"LoaderFillBeforeStart", {"loader", "fill", "7", "0", "1", "2"}, 5, ""},
    {"LoaderCommitBeforeStart", {"loader", "commit", "7", "0x10"}, 5, ""},
    {"LoaderL2Start", {"loader", "l2-start", "7", "--json"}, 0, "{\"address\":7,\"result\":0}\n"},
    {"LoaderClose", {"loader", "l2-close", "7"}, 0, ""},
};

// Gives gtest the case's name in failure messages instead of a dump of its bytes.
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

enum class CliWire { Pty, Tcp };
void PrintTo(CliWire w, std::ostream* os) {
    *os << (w == CliWire::Pty ? "Pty" : "Tcp");
}

// All parameter combinations share one simulator and one temporary prefix, created once for the
// suite, so every case runs against the same simulator process. Its instrument at address 7, its
// two subdevices and restart code 9 are where the expected outputs in the table come from.
class CliServicesTest : public ::testing::TestWithParam<std::tuple<CliWire, CliCase>> {
  protected:
    // ORLIX_PREFIX is set before the simulator starts and stays set for every RunOrlix call.
    // "--tcp 0" lets the system pick the port, which tcpPort() reports later. ORLIX_COM1 makes
    // "--com 1" reach the simulator's pty.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        setenv("ORLIX_PREFIX", dir_->path().c_str(), 1);
        sim_ = new SimProcess({"--pty", dir_->file("com"), "--tcp", "0", "--modules", "0",
                               "--instrument", "7:0x100", "--subdevices", "7:2", "--restart-code",
                               "9"});
        setenv("ORLIX_COM1", sim_->ptyPath().c_str(), 1);
    }
    // The simulator goes before the directory that holds its pty file.
    static void TearDownTestSuite() {
        delete sim_;
        delete dir_;
        unsetenv("ORLIX_COM1");
    }
    static TempDir* dir_;
    static SimProcess* sim_;
};
TempDir* CliServicesTest::dir_ = nullptr;
SimProcess* CliServicesTest::sim_ = nullptr;

TEST_P(CliServicesTest, ExitsWithTheResultAndPrints) {
    auto [wire, c] = GetParam();
    // Setup cannot fail the suite, so each case checks that the simulator started.
    ASSERT_TRUE(sim_->ok()) << sim_->error();
    std::vector<std::string> args = {"--com", "1"};
    // Over TCP the "--com 1" pair is replaced rather than extended.
    if (wire == CliWire::Tcp) args = {"--tcp", "127.0.0.1:" + std::to_string(sim_->tcpPort())};
    args.insert(args.end(), c.args.begin(), c.args.end());
    OrlixRun run = RunOrlix(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    // A failing command must explain itself on stderr, and a succeeding one writes nothing there.
    EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
}

// Names come out as the wire followed by the case name, such as PtyNop or TcpIoWrite.
INSTANTIATE_TEST_SUITE_P(Commands, CliServicesTest,
                         ::testing::Combine(::testing::Values(CliWire::Pty, CliWire::Tcp),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == CliWire::Pty ? "Pty"
                                                                                        : "Tcp") +
                                    std::get<1>(info.param).name;
                         });

// NOP is refused on a connector above 4 however the port is reached, before anything is sent.
TEST(CliNop, RefusedOnAConnectorAbove4) {
    // This test has its own simulator with a log, so it can see whether anything reached the link.
    TempDir dir;
    setenv("ORLIX_PREFIX", dir.path().c_str(), 1);
    SimProcess sim({"--pty", dir.file("com"), "--modules", "0", "--instrument", "7:0x100", "--log",
                    dir.file("log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Connector 7 is mapped to a working pty, so the refusal comes from the connector number and
    // not from a port that cannot be opened.
    setenv("ORLIX_COM7", sim.ptyPath().c_str(), 1);
    OrlixRun run = RunOrlix({"--com", "7", "nop", "7"});
    // The variable is removed before the expectations run, so a failure does not leave it set for
    // later tests.
    unsetenv("ORLIX_COM7");
    EXPECT_EQ(run.status, 1) << run.err;
    // An empty log shows that the refusal came before any byte was sent.
    EXPECT_TRUE(sim.logLines().empty());
}

// The password goes to the instrument; nothing the program prints shows it.
TEST(CliPassword, NeverPrinted) {
    TempDir dir;
    setenv("ORLIX_PREFIX", dir.path().c_str(), 1);
    SimProcess sim({"--tcp", "0", "--modules", "0", "--instrument", "7:0x100", "--status-for",
                    "0x44:1", "--log", dir.file("log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The password is supplied only through the environment, never on the command line.
    setenv("ORLIX_HASLO", "Secret123", 1);
    OrlixRun run = RunOrlix(
        {"--tcp", "127.0.0.1:" + std::to_string(sim.tcpPort()), "password", "7", "--json"});
    unsetenv("ORLIX_HASLO");
    // Exit status 3 shows the command failed against this simulator, so the error output is
    // searched for the password too.
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ((run.out + run.err).find("Secret123"), std::string::npos);
    // Waits up to 5 s for at least one log line, so the scan below is not over an empty log.
    ASSERT_TRUE(sim.waitForLogLines(1, 5.0));
    for (const std::string& line : sim.logLines())
        EXPECT_EQ(line.find("Secret123"), std::string::npos) << line;
}

} // namespace
