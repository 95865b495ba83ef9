// Quitting while the program drains a long queue from a coordinator that has just gone
// silent: the program ends with the exchange under way, not after the queue, and over the
// relay without waiting out the 2 s of that exchange.
#include "e2e/program_fixture.h"
#include "support/program.h"

#include <csignal>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct QuitCase {
    const char* name;
    bool relay;
    double bound; // seconds from SIGTERM to the end of the program
};
void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

using QuitDuringDrain = ProgramOnSimTest<QuitCase>;

TEST_P(QuitDuringDrain, SigtermEndsTheProgramWithinOneExchange) {
    const QuitCase& c = GetParam();
    std::vector<std::string> options = {"--modules", "3",     "--report-interval", "0", "--fifo",
                                        "65535",     "--log", dir.file("sim.log")};
    if (c.relay)
        options.insert(options.end(), {"--tcp", "0"});
    else
        options.insert(options.end(), {"--pty", (prefix / "com3").string()});
    SimProcess sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<std::string> args;
    if (c.relay)
        std::ofstream(prefix / "c" / "Orlix.Kfg")
            << "#TypLacza PolaczeniePrzezOrlixTCP\r\n#CzyPytacOPolaczenie NIE\r\n"
            << "#NazwaServeraOrlixTCP 127.0.0.1\r\n#NrPortuTCP " << sim.tcpPort() << "\r\n";
    else
        args.push_back("port:3");

    Program app("KTR218user", args, Env());
    ASSERT_TRUE(WaitFor([&] { return RecordRequests(sim) >= 20; }, 30.0)) << app.output();
    kill(sim.pid(), SIGSTOP); // the coordinator falls silent in the middle of the drain
    double start = monotonicSeconds();
    app.signal(SIGTERM);
    int status = app.wait(60.0);
    double took = monotonicSeconds() - start;
    kill(sim.pid(), SIGCONT);
    EXPECT_EQ(status, 0) << app.output();
    EXPECT_LT(took, c.bound);
    EXPECT_TRUE(
        fs::exists(prefix / "c" / "ProgramData" / "MERIDAX SoftWare Data" / "KTR218user.kfg"));
}

INSTANTIATE_TEST_SUITE_P(Link, QuitDuringDrain,
                         // Serial: the 0.1 s time-out and a margin for a busy machine. Relay:
                         // the window's events are let in during the 2 s wait, so the quit
                         // ends the wait under way instead of waiting it out.
                         ::testing::Values(QuitCase{"SerialLine", false, 1.1},
                                           QuitCase{"Relay", true, 1.0}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
