// `orlix modem ...` as a user runs it, with --device on a pseudo-terminal whose far side is
// a scripted modem: the commands each subcommand sends, what it prints, its exit status.
#include "cli/orlix_run.h"
#include "orlix/test_modem_peer.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

struct ModemCliCase {
    const char* name;
    std::vector<std::string> args; // after "modem"
    int status;
    const char* out;                   // stdout exactly
    std::vector<std::string> commands; // what the modem received, in order
};

void PrintTo(const ModemCliCase& c, std::ostream* os) {
    *os << c.name;
}

const ModemCliCase kCases[] = {
    {"Identify", {"identify"}, 0, "SCRIPTED V.34 MODEM\n", {"ATE1\r", "ATI3\r"}},
    {"GetWait", {"get", "wait"}, 0, "50\n", {"ATS7?\r"}},
    {"GetEscapeCode", {"get", "escape"}, 0, "43\n", {"ATS2?\r"}},
    {"GetDisturbance", {"get", "disturbance"}, 0, "1.4\n", {"ATS10?\r"}},
    {"SetEchoOff", {"--echo", "0", "set", "echo", "0"}, 0, "", {"ATE0\r"}},
    {"SetEscapeCharacter", {"set", "escape", "+"}, 0, "", {"ATS2=043\r"}},
    {"SetEscapeCode", {"set", "escape", "35"}, 0, "", {"ATS2=035\r"}},
    {"SetDisturbanceOff", {"set", "disturbance", "off"}, 0, "", {"ATS10=255\r"}},
    {"SetDisturbance", {"set", "disturbance", "12.3"}, 0, "", {"ATS10=123\r"}},
    {"SetMaxSpeed", {"set", "max-speed", "21"}, 0, "", {"AT&U16\r"}},
    {"SetStartup", {"set", "startup", "4"}, 0, "", {"ATY4\r"}},
    {"SetRingsOutOfRange", {"set", "rings", "251"}, 1, "", {}},
    {"SetSpeedOutOfRange", {"set", "min-speed", "39"}, 1, "", {}},
    {"StoreNumber", {"number", "1", "0,22 555"}, 0, "", {"AT&Z1=0,22 555\r"}},
    {"EmptySlot", {"number", "2"}, 3, "", {"AT&Z2?\r"}},
    {"Fixed", {"fixed"}, 0, "", {"ATQ0\r", "ATV1\r", "ATX4\r"}},
    {"Test", {"test", "2"}, 0, "", {"AT&T3\r"}},
    {"Reset", {"reset", "1"}, 0, "", {"ATZ1\r"}},
    {"Hangup", {"hangup"}, 0, "", {"+++", "ATH0\r", "ATQ0\r", "ATV1\r", "ATX4\r"}},
    {"HangupOtherEscape",
     {"--escape", "#", "hangup"},
     0,
     "",
     {"###", "ATH0\r", "ATQ0\r", "ATV1\r", "ATX4\r"}},
    {"DialTone", {"dial", "123"}, 0, "", {"ATS7?\r", "ATDT123\r"}},
    {"DialPulseBusy", {"dial", "--pulse", "5"}, 3, "", {"ATS7?\r", "ATDP5\r"}},
    {"DialABadCommandDialsNothing", {"dial", "123", "bogus"}, 1, "", {}},
};

class CliModem : public ::testing::TestWithParam<ModemCliCase> {
  protected:
    void SetUp() override {
        modem_.script([h = hayes_](const std::string& c) -> Answer {
            if (c == "ATDT123\r") return c + Verbose("CONNECT 33600");
            if (c == "ATDP5\r") return c + Verbose("BUSY");
            return (*h)(c);
        });
    }
    TempPrefix machine_;
    ScriptedModem modem_;
    std::shared_ptr<ScriptedHayes> hayes_ = std::make_shared<ScriptedHayes>();
};

TEST_P(CliModem, SendsPrintsAndExits) {
    const ModemCliCase& c = GetParam();
    std::vector<std::string> args = {"--device", modem_.slavePath(), "--timeout", "0.05", "modem"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    OrlixRun run = RunOrlix(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(modem_.commands(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(Each, CliModem, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliModem, DialAnswersGoToStandardError) {
    OrlixRun run =
        RunOrlix({"--device", modem_.slavePath(), "--timeout", "0.05", "modem", "dial", "123"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Połączenie nawiązane.: Nawiązano połączenie z prędkością "
                           "transmisji 33600bps."),
              std::string::npos)
        << run.err;
    run = RunOrlix({"--device", modem_.slavePath(), "modem", "dial", "--pulse", "5"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Połączenie o podanym numerze jest zajęte."), std::string::npos)
        << run.err;
}

TEST_F(CliModem, StoredNumberReadsBack) {
    std::vector<std::string> link = {"--device", modem_.slavePath(), "--timeout", "0.05"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = link;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    EXPECT_EQ(RunOrlix(with({"modem", "number", "3", "W0,123"})).status, 0);
    OrlixRun run = RunOrlix(with({"modem", "number", "3"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "W0,123\n");
}

// COM7 of the machine (a link in the prefix) is no modem port; a device given by path is
// reached as one of COM1..COM4.
TEST_F(CliModem, APortAboveCom4IsRefused) {
    std::filesystem::create_symlink(modem_.slavePath(), machine_.path() / "com7");
    OrlixRun run = RunOrlix({"--com", "7", "--timeout", "0.05", "modem", "onhook"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(modem_.commands().empty());
}

// However COM5 is mapped, it is no modem port.
TEST_F(CliModem, APortAboveCom4IsRefusedThroughTheEnvironmentToo) {
    Ran run = RunProgram("orlix", {"--com", "5", "--timeout", "0.05", "modem", "onhook"},
                         {{"ORLIX_COM5", modem_.slavePath()}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(modem_.commands().empty());
}

// Against the simulated modem: an instrument command through the connection in one run, and
// a connection kept from one run to the next until hangup.
TEST(CliModemSim, DialsRunsACommandAndHangsUp) {
    TempPrefix machine;
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com1"), "--modem", "--phone", "123=connect:33600", "--log",
                    dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto orlix = [&](std::vector<std::string> more) {
        std::vector<std::string> all = {"--device", sim.ptyPath(), "--timeout", "0.1"};
        all.insert(all.end(), more.begin(), more.end());
        return RunOrlix(all);
    };
    OrlixRun direct = orlix({"identify", "40"}); // in command mode: no instrument
    EXPECT_EQ(direct.status, 3);
    OrlixRun run = orlix({"modem", "dial", "123", "identify", "40"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 4), "472 ");
    EXPECT_EQ(orlix({"identify", "40"}).status, 3) << "hung up after the command";

    EXPECT_EQ(orlix({"modem", "dial", "123"}).status, 0);
    EXPECT_EQ(orlix({"identify", "40"}).status, 0);
    EXPECT_EQ(orlix({"modem", "hangup"}).status, 0);
    EXPECT_EQ(orlix({"identify", "40"}).status, 3);
    auto lines = sim.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MODEM hung up"), 2);
}

class CliModemSimOnly : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim_.ok()) << sim_.error(); }
    OrlixRun Orlix(std::vector<std::string> more) {
        std::vector<std::string> all = {"--device", sim_.ptyPath(), "--timeout", "0.1"};
        all.insert(all.end(), more.begin(), more.end());
        return RunOrlix(all);
    }
    TempPrefix machine_;
    TempDir dir_;
    SimProcess sim_{{"--pty", dir_.file("com1"), "--modem"}};
};

// A slot that holds no number is an empty line, whatever the modem's echo.
TEST_F(CliModemSimOnly, AnEmptySlotPrintsAnEmptyLine) {
    for (const char* echo : {"1", "0"}) {
        SCOPED_TRACE(std::string("echo ") + echo);
        ASSERT_EQ(Orlix({"modem", "set", "echo", echo}).status, 0);
        OrlixRun run = Orlix({"modem", "number", "0"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "\n");
    }
}

// An earlier run left the modem's command echo off; the next runs, told nothing of it,
// read the replies as they come.
TEST_F(CliModemSimOnly, EchoLeftOffByAnEarlierRunIsNoHindrance) {
    ASSERT_EQ(Orlix({"modem", "set", "echo", "0"}).status, 0);
    OrlixRun run = Orlix({"modem", "get", "wait"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "50\n");
    ASSERT_EQ(Orlix({"modem", "number", "2", "W0,123"}).status, 0);
    run = Orlix({"modem", "number", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "W0,123\n");
    ASSERT_EQ(Orlix({"modem", "set", "echo", "0"}).status, 0);
    run = Orlix({"modem", "identify"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ORLIX-SIM V.92 MODEM\n");
    run = Orlix({"modem", "--echo", "0", "get", "wait"}); // told wrong: echo is on again
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "50\n");
}

// A modem that takes the escape only after a guard time of silence before it (V.250, S12 at
// its standard 1 s): the hang-up after a command and a hang-up of its own both get it.
TEST(CliModemSim, LeavesTheGuardTimeBeforeTheEscape) {
    TempPrefix machine;
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com1"), "--modem", "--guard-before", "--phone",
                    "123=connect:33600", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto orlix = [&](std::vector<std::string> more) {
        std::vector<std::string> all = {"--device", sim.ptyPath(), "--timeout", "0.1"};
        all.insert(all.end(), more.begin(), more.end());
        return RunOrlix(all);
    };
    OrlixRun run = orlix({"modem", "dial", "123", "identify", "40"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(orlix({"identify", "40"}).status, 3) << "hung up after the command";

    EXPECT_EQ(orlix({"modem", "dial", "123"}).status, 0);
    EXPECT_EQ(orlix({"identify", "40"}).status, 0);
    run = orlix({"modem", "hangup"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(orlix({"identify", "40"}).status, 3);
    auto lines = sim.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MODEM hung up"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MODEM command mode"), 2);
}

} // namespace
