// The program keeps polling across a peer that goes away and comes back: the simulator
// ended and started again on the same pseudo-terminal path or relay port.
#include "program_run.h"
#include "support/sim_process.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <memory>

namespace {

using e2e::ProgramRun;
using e2e::WaitFor;
namespace fs = std::filesystem;

struct PeerCase {
    const char* name;
    bool relay;
};
void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

class PeerRestart : public ::testing::TestWithParam<PeerCase> {
  protected:
    void SetUp() override {
        prefix = fs::path(dir.path()) / "prefix";
        fs::create_directories(prefix / "c" / "ProgramData" / "MERIDAX SoftWare Data");
    }
    std::map<std::string, std::string> Env() const {
        return {{"ORLIX_PREFIX", prefix.string()},
                {"ORLIX_WINVER", "10.0"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    // The simulator on the pseudo-terminal path or the relay port ("0": any free one).
    std::unique_ptr<SimProcess> StartPeer(const std::string& where, const std::string& log) {
        std::vector<std::string> o = {"--modules", "2",     "--report-interval",
                                      "0.2",       "--log", dir.file(log)};
        o.insert(o.end(), {GetParam().relay ? "--tcp" : "--pty", where});
        return std::make_unique<SimProcess>(o);
    }
    static size_t RecordRequests(const SimProcess& sim) {
        size_t n = 0;
        for (const std::string& line : sim.logLines()) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            n += !j.is_discarded() && j.value("code", -1) == 0x82;
        }
        return n;
    }

    TempDir dir;
    fs::path prefix;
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
    ProgramRun app(std::string(ORLIX_BIN_DIR) + "/KTR218user", args, Env(), dir.file("app.out"));
    ASSERT_TRUE(WaitFor([&] { return RecordRequests(*sim) >= 1; }, 30.0)) << app.Output();

    sim->stop();
    sim = StartPeer(where, "second.log");
    ASSERT_TRUE(sim->ok()) << sim->error();
    EXPECT_TRUE(WaitFor([&] { return RecordRequests(*sim) >= 1; }, 30.0)) << app.Output();
    app.Signal(SIGTERM);
    EXPECT_EQ(app.Wait(), 0) << app.Output();
}

INSTANTIATE_TEST_SUITE_P(Link, PeerRestart,
                         ::testing::Values(PeerCase{"SerialLine", false}, PeerCase{"Relay", true}),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
