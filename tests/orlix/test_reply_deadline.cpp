// Every reply has one deadline: hostile peers on a pseudo-terminal and as a relay cannot hold
// an exchange past it, a good answer behind a long preamble that comes in time is still taken,
// and the program's wait function runs all through the wait.
#include "orlix/link/transport.h"
#include "orlix/services/identify.h"
#include "orlix/services/loader.h"
#include "orlix/services/password.h"
#include "platform/utility.h"
#include "support/hostile_peer.h"
#include "support/sim_link.h"
#include "support/temp_prefix.h"
#include "wait_calls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr double kTimeout = 0.3; // the serial time-out of the link, seconds

enum class Command { Identify, Nop, Loader };

const char* CommandName(Command c) {
    return c == Command::Identify ? "Identify" : c == Command::Nop ? "Nop" : "Loader";
}

int RunCommand(Command c) {
    int type = 0;
    switch (c) {
    case Command::Identify:
        return Orlix_PrzedstawSie(5, &type);
    case Command::Nop:
        return Orlix_NOP(5);
    case Command::Loader:
        return Orlix_UruchomUpgradeLoader(5);
    }
    return -1;
}

struct DeadlineCase {
    Hostility peer;
    Command command;
    int result;
    double bound; // seconds the exchange may take at most
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
    *os << HostilityName(c.peer) << "_" << CommandName(c.command);
}

class ReplyDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ReplyDeadline, TheExchangeEndsByItsDeadlineAndTheWaitFunctionRunsThroughout) {
    const DeadlineCase& c = GetParam();
    TempPrefix machine;
    HostilePeer peer(c.peer, "0100");
    ASSERT_TRUE(peer.ok());
    SimLinkOptions options;
    options.timeout = kTimeout;
    options.checkEcho = false;
    ASSERT_EQ(OpenSimLink(peer.wire(), peer.where(), options), "");
    NrZlaczaRS = 1; // NOP wants the connector setting 1..4

    WaitCalls calls;
    double start = Timer();
    int result = RunCommand(c.command);
    double end = Timer();
    Orlix_ZamZlacze();

    EXPECT_EQ(result, c.result);
    EXPECT_LT(end - start, c.bound);
    EXPECT_LT(calls.LongestGap(start, end), 0.25);
    EXPECT_TRUE(peer.waitCommands(1, 1.0));
}

// A serial reply's deadline is the time-out plus the wire time of the longest reply (below
// 0.3 s for every command here); the relay's message has its 2 s.
INSTANTIATE_TEST_SUITE_P(
    HostilePeers, ReplyDeadline,
    ::testing::Values(DeadlineCase{Hostility::SlowNoise, Command::Identify, 3, kTimeout + 0.5},
                      DeadlineCase{Hostility::SlowNoise, Command::Nop, 3, kTimeout + 0.8},
                      DeadlineCase{Hostility::SlowNoise, Command::Loader, 3, kTimeout + 0.8},
                      DeadlineCase{Hostility::LongPreamble, Command::Identify, 0, kTimeout},
                      DeadlineCase{Hostility::LongPreamble, Command::Nop, 0, kTimeout},
                      DeadlineCase{Hostility::LongPreamble, Command::Loader, 0, kTimeout},
                      DeadlineCase{Hostility::TricklingRelay, Command::Identify, 3, 2.6},
                      DeadlineCase{Hostility::TricklingRelay, Command::Nop, 3, 2.6},
                      DeadlineCase{Hostility::TricklingRelay, Command::Loader, 3, 2.6}),
    [](const auto& info) {
        return std::string(HostilityName(info.param.peer)) + "_" + CommandName(info.param.command);
    });

// A message cut short by its deadline leaves the relay connection out of step: the link
// counts as lost, and its renewal starts on a fresh connection.
TEST(ReplyDeadlineRelay, AMessageCutShortLosesTheConnection) {
    HostilePeer peer(Hostility::TricklingRelay);
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(OpenSimLink(Wire::Tcp, peer.where()), "");
    int type = 0;
    EXPECT_EQ(Orlix_PrzedstawSie(5, &type), 3);
    EXPECT_TRUE(Orlix_LaczeUtracone());
    Orlix_ZamZlacze();
}

} // namespace
