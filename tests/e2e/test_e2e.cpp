// The built programs run as a user runs them: orlix-sim on a pseudo-terminal or as a
// relay, KTR218user on it (offscreen), ended by a signal as by its quit control.
#include "support/sim_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// machine is the root the programs inherit as their prefix; data is the host folder that
// machine.mkdir gives for the program's data folder, where its configuration is saved.
class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix = machine.path();
        data = machine.mkdir("C:\\ProgramData\\MERIDAX SoftWare Data");
    }
    ProgramEnv Env() const { return {{"ORLIX_WINVER", "10.0"}, {"QT_QPA_PLATFORM", "offscreen"}}; }
    // Parsing without exceptions marks a bad line as discarded, so such lines are skipped; a line
    // with no code gives -1. Codes stay in log order.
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
    // Runs the program until the coordinator has handed out records, then ends it.
    void RunUntilPolled(SimProcess& sim, const ProgramEnv& env, std::vector<std::string> args,
                        int signal) {
        Program app("KTR218user", args, env);
        // Rereads the whole simulator log on each check, for up to 30 s, until three 0x82 frames
        // are logged.
        bool polled = WaitFor([&] { return Count(Codes(sim), 0x82) >= 3; }, 30.0);
        EXPECT_TRUE(polled) << app.output();
        // The signal is chosen by the caller, so both SIGTERM and SIGINT are checked to end the
        // program with status 0.
        app.signal(signal);
        EXPECT_EQ(app.wait(), 0) << app.output();
    }

    TempDir dir;
    TempPrefix machine; // the test's ORLIX_PREFIX, which the programs inherit
    fs::path prefix, data;
};

TEST_F(EndToEnd, PollsOverTheSerialLineAndSavesItsConfigurationAtQuit) {
    // The simulator's pseudo-terminal is prefix/com3, which the program reaches through the
    // "port:3" argument.
    SimProcess sim({"--pty", (prefix / "com3").string(), "--modules", "3", "--report-interval",
                    "0.2", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    RunUntilPolled(sim, Env(), {"port:3"}, SIGTERM);

    std::vector<int> codes = Codes(sim);
    // At least four codes, so that indexes 0 to 2 can be read.
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes[0], 0x06); // the serial number for the main screen comes first
    EXPECT_EQ(codes[1], 0x03); // then every tick identifies the coordinator
    EXPECT_EQ(codes[2], 0x81);
    // Written at quit; with no file beforehand, the values checked are the ones the program starts
    // with.
    std::string config = ReadFile(data / "KTR218user.kfg");
    EXPECT_NE(config.find("         Configuration file KTR218user\n"), std::string::npos);
    EXPECT_NE(config.find("# PollingInterval 1.0\n"), std::string::npos);
    EXPECT_NE(config.find("# TimeSource PC\n"), std::string::npos);
}

TEST_F(EndToEnd, PollsThroughTheRelayConfiguredInTheLinkFile) {
    SimProcess sim(
        {"--tcp", "0", "--modules", "2", "--report-interval", "0.2", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The simulator was started with port 0, so tcpPort gives the port it actually bound, and the
    // link file points there.
    machine.write("C:\\Orlix.Kfg",
                  "#TypLacza PolaczeniePrzezOrlixTCP\r\n#CzyPytacOPolaczenie NIE\r\n"
                  "#NazwaServeraOrlixTCP 127.0.0.1\r\n#NrPortuTCP " +
                      std::to_string(sim.tcpPort()) + "\r\n");
    WriteFile(data / "KTR218user.kfg", "# PollingInterval 0.5\n");
    RunUntilPolled(sim, Env(), {}, SIGINT);
    // The 0.5 written beforehand is still there after the quit, so the saved file keeps the value
    // read from it.
    EXPECT_NE(ReadFile(data / "KTR218user.kfg").find("# PollingInterval 0.5\n"), std::string::npos);
}

// Without a display the program ends with 255 and says why, on one line.
TEST_F(EndToEnd, WithoutADisplayEndsWith255) {
    // Both an X11 platform and an empty one, with both display variables emptied.
    for (const char* platform : {"xcb", ""}) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + platform);
        Ran run =
            RunProgram("KTR218user", {},
                       {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", platform}});
        EXPECT_EQ(run.status, 255) << run.err;
        EXPECT_EQ(run.err.substr(0, run.err.find(':')), "KTR218user");
        EXPECT_NE(run.err.find("the window engine cannot start: no display"), std::string::npos)
            << run.err;
        // The message is exactly one line, and its text before the first colon is the program
        // name.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(EndToEnd, MissingOrDamagedPanelFileEndsWithItsMessage) {
    // A copy of the program in a folder with no panel file beside it, so the first run ends with 1
    // and the missing-file message.
    fs::path installed = fs::path(dir.path()) / "install";
    fs::create_directories(installed);
    fs::copy_file(BuiltProgram("KTR218user"), installed / "KTR218user");
    fs::permissions(installed / "KTR218user", fs::perms::owner_all);
    {
        Program app((installed / "KTR218user").string(), {}, Env());
        EXPECT_EQ(app.wait(), 1);
        EXPECT_NE(app.output().find("Wystąpił błąd.: Nie możliwe jest odnalezienie zbioru z "
                                    "grafiką interfejsu użytkownika."),
                  std::string::npos)
            << app.output();
    }
    // A panel file that lacks the main screen's controls.
    std::ofstream(installed / "KTR218user_G.uir")
        << "<?xml version=\"1.0\"?><ui version=\"4.0\"><class>X</class>"
           "<widget class=\"QWidget\" name=\"X\"><widget class=\"QWidget\" name=\"MAIN\">"
           "<property name=\"resource\" stdset=\"0\"><number>1</number></property>"
           "</widget></widget></ui>\n";
    // The second run has a simulator on com2 for the "port:2" argument, and the damaged panel file
    // next to the copy.
    SimProcess sim({"--pty", (prefix / "com2").string(), "--modules", "1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program app((installed / "KTR218user").string(), {"port:2"}, Env());
    EXPECT_EQ(app.wait(), 1);
    EXPECT_NE(app.output().find("Error occured.: Can not read the graphic of main screen from "
                                "file."),
              std::string::npos)
        << app.output();
}

} // namespace
