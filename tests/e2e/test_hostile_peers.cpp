// SIGTERM ends `orlix identify`, `orlix monitor` and KTR218user (offscreen) within 1 s while
// a hostile peer holds their exchange: a relay that trickles a huge answer, a serial line
// with slow noise, a good answer behind a long preamble.
#include "support/hostile_peer.h"
#include "support/program.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Runner { Identify, Monitor, Window };

const char* RunnerName(Runner r) {
    return r == Runner::Identify  ? "OrlixIdentify"
           : r == Runner::Monitor ? "OrlixMonitor"
                                  : "KTR218user";
}

struct SignalCase {
    Hostility peer;
    Runner runner;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << HostilityName(c.peer) << "_" << RunnerName(c.runner);
}

class SigtermUnderHostilePeer : public ::testing::TestWithParam<SignalCase> {
  protected:
    // The link options of `orlix` for the peer.
    std::vector<std::string> LinkArgs(const HostilePeer& peer) const {
        if (peer.wire() == Wire::Tcp) return {"--tcp", "127.0.0.1:" + peer.where()};
        return {"--device", peer.where(), "--timeout", "0.5"};
    }
    // KTR218user on the peer: a port on the command line, or the relay from C:\Orlix.Kfg.
    std::vector<std::string> WindowArgs(const HostilePeer& peer) {
        machine.mkdir("C:\\ProgramData\\MERIDAX SoftWare Data");
        if (peer.wire() == Wire::Pty) {
            env["ORLIX_COM3"] = peer.where();
            return {"port:3"};
        }
        machine.write("C:\\Orlix.Kfg", "#TypLacza PolaczeniePrzezOrlixTCP\n"
                                       "#NazwaServeraOrlixTCP 127.0.0.1\n#NrPortuTCP " +
                                           peer.where() + "\n#CzyPytacOPolaczenie NIE\n");
        return {};
    }

    TempPrefix machine;
    ProgramEnv env{{"QT_QPA_PLATFORM", "offscreen"}, {"ORLIX_WINVER", "10.0"}};
};

TEST_P(SigtermUnderHostilePeer, EndsWithinOneSecond) {
    const SignalCase& c = GetParam();
    HostilePeer peer(c.peer, "0100");
    ASSERT_TRUE(peer.ok());
    std::vector<std::string> args = LinkArgs(peer);
    if (c.runner == Runner::Identify) args.insert(args.end(), {"identify", "40"});
    if (c.runner == Runner::Monitor) args.insert(args.end(), {"monitor", "--associations", ""});
    if (c.runner == Runner::Window) args = WindowArgs(peer);
    Program program(c.runner == Runner::Window ? "KTR218user" : "orlix", args, env);
    ASSERT_TRUE(program.started()) << program.error();

    // The window's start-up is over once a tick identifies the coordinator.
    const int code = c.runner == Runner::Window ? 0x03 : -1;
    if (code < 0)
        ASSERT_TRUE(peer.waitCommands(1, 20.0)) << program.output();
    else
        ASSERT_TRUE(peer.waitCode(code, 30.0)) << program.output();
    program.signal(SIGTERM);
    EXPECT_NE(program.wait(1.0), Program::kStillRunning) << program.output();
}

std::vector<SignalCase> AllCases() {
    std::vector<SignalCase> cases;
    for (Hostility h : {Hostility::TricklingRelay, Hostility::SlowNoise, Hostility::LongPreamble})
        for (Runner r : {Runner::Identify, Runner::Monitor, Runner::Window})
            cases.push_back({h, r});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, SigtermUnderHostilePeer, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                             return std::string(HostilityName(info.param.peer)) + "_" +
                                    RunnerName(info.param.runner);
                         });

} // namespace
