// The built programs run as a user runs them: orlix-sim on a pseudo-terminal or as a
// relay, KTR218user on it (offscreen), ended by a signal as by its quit control.
#include "program_run.h"
#include "support/sim_process.h"

#include <nlohmann/json.hpp>

namespace {

using e2e::ProgramRun;
using e2e::WaitFor;
namespace fs = std::filesystem;

const std::string kBin = ORLIX_BIN_DIR;

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = fs::path(dir.path()) / "prefix";
        data = prefix / "c" / "ProgramData" / "MERIDAX SoftWare Data";
        fs::create_directories(data);
    }
    std::map<std::string, std::string> Env() const {
        return {{"ORLIX_PREFIX", prefix.string()},
                {"ORLIX_WINVER", "10.0"},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }
    static std::vector<int> Codes(const SimProcess& sim) {
        std::vector<int> codes;
        for (const std::string& line : sim.logLines()) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded()) codes.push_back(j.value("code", -1));
        }
        return codes;
    }
    static size_t Count(const std::vector<int>& codes, int code) {
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
    }
    std::string Read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the program until the coordinator has handed out records, then ends it.
    void RunUntilPolled(SimProcess& sim, std::map<std::string, std::string> env,
                        std::vector<std::string> args, int signal) {
        ProgramRun app(kBin + "/KTR218user", args, env, dir.file("app.out"));
        bool polled = WaitFor([&] { return Count(Codes(sim), 0x82) >= 3; }, 30.0);
        EXPECT_TRUE(polled) << app.Output();
        app.Signal(signal);
        EXPECT_EQ(app.Wait(), 0) << app.Output();
    }

    TempDir dir;
    fs::path prefix, data;
};

TEST_F(EndToEnd, PollsOverTheSerialLineAndSavesItsConfigurationAtQuit) {
    SimProcess sim({"--pty", (prefix / "com3").string(), "--modules", "3", "--report-interval",
                    "0.2", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    RunUntilPolled(sim, Env(), {"port:3"}, SIGTERM);

    std::vector<int> codes = Codes(sim);
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes[0], 0x06); // the serial number for the main screen comes first
    EXPECT_EQ(codes[1], 0x03); // then every tick identifies the coordinator
    EXPECT_EQ(codes[2], 0x81);
    std::string config = Read(data / "KTR218user.kfg");
    EXPECT_NE(config.find("         Configuration file KTR218user\n"), std::string::npos);
    EXPECT_NE(config.find("# PollingInterval 1.0\n"), std::string::npos);
    EXPECT_NE(config.find("# TimeSource PC\n"), std::string::npos);
}

TEST_F(EndToEnd, PollsThroughTheRelayConfiguredInTheLinkFile) {
    SimProcess sim(
        {"--tcp", "0", "--modules", "2", "--report-interval", "0.2", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::ofstream(prefix / "c" / "Orlix.Kfg")
        << "#TypLacza PolaczeniePrzezOrlixTCP\r\n#CzyPytacOPolaczenie NIE\r\n"
        << "#NazwaServeraOrlixTCP 127.0.0.1\r\n#NrPortuTCP " << sim.tcpPort() << "\r\n";
    std::ofstream(data / "KTR218user.kfg") << "# PollingInterval 0.5\n";
    RunUntilPolled(sim, Env(), {}, SIGINT);
    EXPECT_NE(Read(data / "KTR218user.kfg").find("# PollingInterval 0.5\n"), std::string::npos);
}

TEST_F(EndToEnd, MissingOrDamagedPanelFileEndsWithItsMessage) {
    fs::path installed = fs::path(dir.path()) / "install";
    fs::create_directories(installed);
    fs::copy_file(kBin + "/KTR218user", installed / "KTR218user");
    fs::permissions(installed / "KTR218user", fs::perms::owner_all);
    {
        ProgramRun app((installed / "KTR218user").string(), {}, Env(), dir.file("a.out"));
        EXPECT_EQ(app.Wait(), 1);
        EXPECT_NE(app.Output().find("Wystąpił błąd.: Nie możliwe jest odnalezienie zbioru z "
                                    "grafiką interfejsu użytkownika."),
                  std::string::npos)
            << app.Output();
    }
    // A panel file that lacks the main screen's controls.
    std::ofstream(installed / "KTR218user_G.uir")
        << "<?xml version=\"1.0\"?><ui version=\"4.0\"><class>X</class>"
           "<widget class=\"QWidget\" name=\"X\"><widget class=\"QWidget\" name=\"MAIN\">"
           "<property name=\"resource\" stdset=\"0\"><number>1</number></property>"
           "</widget></widget></ui>\n";
    SimProcess sim({"--pty", (prefix / "com2").string(), "--modules", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    ProgramRun app((installed / "KTR218user").string(), {"port:2"}, Env(), dir.file("b.out"));
    EXPECT_EQ(app.Wait(), 1);
    EXPECT_NE(app.Output().find("Error occured.: Can not read the graphic of main screen from "
                                "file."),
              std::string::npos)
        << app.Output();
}

} // namespace
