// The program keeps polling across a peer that goes away and comes back: the simulator
// ended and started again on the same pseudo-terminal path or relay port.
#include "e2e/program_fixture.h"
#include "support/program.h"

#include <csignal>
#include <fstream>
#include <memory>

namespace {

struct PeerCase {
    const char* name;
    bool relay;
};
void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

class PeerRestart : public ProgramOnSimTest<PeerCase> {
  protected:
    // The simulator on the pseudo-terminal path or the relay port ("0": any free one).
    std::unique_ptr<SimProcess> StartPeer(const std::string& where, const std::string& log) {
        std::vector<std::string> o = {"--modules", "2",     "--report-interval",
                                      "0.2",       "--log", dir.file(log)};
        o.insert(o.end(), {GetParam().relay ? "--tcp" : "--pty", where});
        return std::make_unique<SimProcess>(o);
    }
};

TEST_P(PeerRestart, PollingResumesWhenThePeerComesBack) {
    std::string where = GetParam().relay ? "0" : (prefix / "com3").string();
    auto sim = StartPeer(where, "first.log");
    ASSERT_TRUE(sim->ok()) << sim->error();
    std::vector<std::string> args;
    if (GetParam().relay) {
        where = std::to_string(sim->tcpPort());
        std::ofstream(prefix / "c" / "Orlix.Kfg")
            << "#TypLacza PolaczeniePrzezOrlixTCP\r\n#CzyPytacOPolaczenie NIE\r\n"
            << "#NazwaServeraOrlixTCP 127.0.0.1\r\n#NrPortuTCP " << where << "\r\n";
    } else {
        args.push_back("port:3");
    }
    Program app("KTR218user", args, Env());
    ASSERT_TRUE(WaitFor([&] { return RecordRequests(*sim) >= 1; }, 30.0)) << app.output();

    sim->stop();
    sim = StartPeer(where, "second.log");
    ASSERT_TRUE(sim->ok()) << sim->error();
    EXPECT_TRUE(WaitFor([&] { return RecordRequests(*sim) >= 1; }, 30.0)) << app.output();
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.output();
}

INSTANTIATE_TEST_SUITE_P(Link, PeerRestart,
                         ::testing::Values(PeerCase{"SerialLine", false}, PeerCase{"Relay", true}),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
