/*
 * Drives the program's entry point KTR218user_Main in this process with chosen arguments, link
 * settings, data-directory files and a simulated coordinator, then checks the exit status, the
 * popups recorded, the main panel's controls and the link globals left behind. Run builds the
 * argument vector; WriteLinkConfig and the data-directory writes prepare what start-up reads;
 * WhenRunning queues a check that fires inside the program's own event loop once the main panel's
 * timer is enabled, reads controls and then ends the program. TearDown clears the wait function
 * before the fixture's own teardown.
 */
#include "app/panel_ids.h"
#include "app_fixture.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "support/fd_helpers.h"
#include "support/sim_process.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/qt_access.h"

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using apptest::Popups;
using apptest::ReadAll;
using apptest::WriteAll;

class StartupTest : public apptest::AppTest {
  protected:
    void TearDown() override {
        Orlix_UstawFunkcjeCzekania(nullptr); // installed by the program's start-up
        AppTest::TearDown();
    }
    // Puts the program name first as argv[0] and ends with the null pointer argv conventionally
    // carries; the pointers point into args, which outlives the call.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "KTR218user");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return KTR218user_Main(static_cast<int>(args.size()), argv.data());
    }
    void WriteLinkConfig(const std::string& text) { machine.write("C:\\Orlix.Kfg", text); }
    // Opens a loopback listener, keeps the port it was given and closes the socket at once, so the
    // relay test connects to a port where nothing listens.
    static int UnusedPort() {
        int port = 0;
        close(ListenOnLoopback(1, &port));
        return port;
    }
    // Runs `what` once the program's event loop runs (its polling timer enabled): the
    // link's waits at start-up already let events in.
    static void WhenRunning(std::function<void()> what) {
        // The timer polls every 5 ms and only stops and schedules its own deletion on the tick
        // where the panel is ready, so `what` runs once and the timer does not leak.
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, what] {
            int enabled = 0;
            // MainPanel is 0 before the panel loads and after it is discarded; a nonzero return
            // from GetCtrlAttribute also counts as not ready, so polling simply continues.
            if (MainPanel <= 0 || GetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, &enabled) ||
                !enabled)
                return;
            poll->stop();
            poll->deleteLater();
            what();
        });
        poll->start();
    }
};

// Lower-case "reassociate" is accepted here and "ASSOCIATE" in the next test, so the mode word is
// matched in either case.
TEST_F(StartupTest, AssociationModeWritesTheLauncherRecordAndEnds) {
    std::filesystem::create_directories(DataDirPath());
    EXPECT_EQ(Run({"reassociate"}), 0);
    std::string file = ReadAll(DataDirPath() / "Orlix Programs Associates.kfg");
    // rfind with position 0 only matches at the start, so this checks that the record opens the
    // file.
    EXPECT_EQ(file.rfind("\n# 01D8\tGUID:" KTR218_GUID "\tProgram:\"", 0), 0u);
    EXPECT_NE(file.find("\\KTR218user\"\tIcon:\""), std::string::npos);
    EXPECT_EQ(MainPanel, 0); // no window
    // Association mode ends before the program writes its own settings file.
    EXPECT_FALSE(std::filesystem::exists(DataDirPath() / "KTR218user.kfg"));
}

TEST_F(StartupTest, AssociationModeWithoutTheDataDirectoryFails) {
    EXPECT_EQ(Run({"ASSOCIATE"}), 1);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].title, "Error occured.");
    EXPECT_FALSE(std::filesystem::exists(DataDirPath()));
}

// CRLF line endings in the link file are read the same way as the LF files of the later tests.
TEST_F(StartupTest, UnreachableRelayEndsWithTheTwoMessages) {
    WriteLinkConfig("#TypLacza PolaczeniePrzezOrlixTCP\r\n#CzyPytacOPolaczenie NIE\r\n"
                    "#NazwaServeraOrlixTCP 127.0.0.1\r\n#NrPortuTCP " +
                    std::to_string(UnusedPort()) + "\r\n");
    EXPECT_EQ(Run({}), 1);
    ASSERT_EQ(Popups().size(), 2u);
    EXPECT_EQ(Popups()[0].title, "Wystapił błąd.");
    EXPECT_EQ(Popups()[0].text, "Brak połączenia ze serverem Orlix.");
    EXPECT_EQ(Popups()[1].title, "Error ocures");
    EXPECT_EQ(Popups()[1].text, "Error in initialization of Orlix connection.");
    EXPECT_EQ(MainPanel, 0);
}

// The whole program in this process: start-up on a port given on the command line, the
// main screen, the event loop, and the quit control.
TEST_F(StartupTest, RunsOnTheGivenPortUntilTheQuitControl) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com3"), "--modules", "2", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Start-up opens COM3 through this variable, which points it at the simulator's
    // pseudo-terminal.
    setenv("ORLIX_COM3", sim.ptyPath().c_str(), 1);
    // The file asks for a relay link, an own address of 5 and a long time-out: the port on
    // the command line overrides all three.
    WriteLinkConfig("#TypLacza PolaczeniePrzezOrlixTCP\n#NrIdProg 5\n#CzasOczekiwaniaRS 4\n"
                    "#CzyPytacOPolaczenie NIE\n");
    // The polling interval here reappears as the timer interval checked below, and both lines must
    // survive the program's own save at exit.
    WriteAll(DataDirPath() / "KTR218user.kfg", "# PollingInterval 2.5\n# TimeSource module\n");

    std::string title, serial;
    int timerEnabled = -1, serialDimmed = -1;
    double interval = 0;
    // Captures by reference: the lambda runs inside Run's event loop and fills these locals, which
    // are read only after Run returns.
    WhenRunning([&] {
        char text[256] = "";
        GetPanelAttribute(MainPanel, ATTR_TITLE, text, sizeof text);
        title = text;
        GetCtrlVal(MainPanel, MAIN_SERIAL, text, sizeof text);
        serial = text;
        GetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, &timerEnabled);
        GetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_INTERVAL, &interval);
        GetCtrlAttribute(MainPanel, MAIN_SERIAL, ATTR_DIMMED, &serialDimmed);
        // The click ends the event loop, so Run returns 0 and the checks below see the state left
        // after quitting.
        QTest::mouseClick(CtrlWidget(MainPanel, MAIN_QUIT), Qt::LeftButton);
    });
    EXPECT_EQ(Run({"port:3"}), 0);

    EXPECT_EQ(title, KTR218_TITLE);
    EXPECT_EQ(serial, "KTR21801");
    EXPECT_EQ(serialDimmed, 0);
    EXPECT_EQ(timerEnabled, 1);
    EXPECT_DOUBLE_EQ(interval, 2.5);
    EXPECT_EQ(TypLacza, ORLIX_LINK_SERIAL);
    EXPECT_EQ(NrZlaczaRS, 3);
    // 113 and 0.1 replace the file's 5 and 4, which shows the port argument sets the own address
    // and time-out as well as the link type.
    EXPECT_EQ(NrIdProg, 113);
    EXPECT_DOUBLE_EQ(CzasOczekiwaniaRS, 0.1);
    EXPECT_EQ(MainPanel, 0); // discarded by the quit control
    std::string config = ReadAll(DataDirPath() / "KTR218user.kfg");
    EXPECT_NE(config.find("# PollingInterval 2.5\n"), std::string::npos);
    EXPECT_NE(config.find("# TimeSource module\n"), std::string::npos);
    EXPECT_TRUE(Popups().empty());
}

TEST_F(StartupTest, WithoutAPortTheLinkFileDecides) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com4"), "--modules", "1", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    setenv("ORLIX_COM4", sim.ptyPath().c_str(), 1);
    WriteLinkConfig("#TypLacza PolaczenieBezposrednieRS\n#NrZlaczaRS 4\n#NrIdProg 100\n"
                    "#CzasOczekiwaniaRS 0.3\n#CzyPytacOPolaczenie NIE\n");
    WhenRunning([&] {
        // Closing the main window does what the quit control does.
        PanelWidget(MainPanel)->close();
    });
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(NrZlaczaRS, 4);
    EXPECT_EQ(NrIdProg, 100);
    EXPECT_DOUBLE_EQ(CzasOczekiwaniaRS, 0.3);
    // The settings file exists after the run although this test writes none.
    EXPECT_TRUE(std::filesystem::exists(DataDirPath() / "KTR218user.kfg"));
}

// The link-type question answered with Escape (the recorder answers every popup so)
// gives the direct serial link, even where the file names the relay, and the program runs.
TEST_F(StartupTest, EscapeOnTheLinkTypeQuestionStartsOnTheSerialLink) {
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com4"), "--modules", "1", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    setenv("ORLIX_COM4", sim.ptyPath().c_str(), 1);
    // Unlike the other link files this one omits #CzyPytacOPolaczenie, and the link-type question
    // appears.
    WriteLinkConfig("#TypLacza PolaczeniePrzezOrlixTCP\n#NrZlaczaRS 4\n");
    // MainPanel is copied while the panel exists, because it is back to 0 once the program has
    // ended.
    int mainPanel = 0;
    WhenRunning([&] {
        mainPanel = MainPanel;
        PanelWidget(MainPanel)->close();
    });
    EXPECT_EQ(Run({}), 0);
    EXPECT_GT(mainPanel, 0);
    EXPECT_EQ(TypLacza, ORLIX_LINK_SERIAL);
    EXPECT_EQ(NrZlaczaRS, 4);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].title, "Wybierz typ połączenia.");
    EXPECT_EQ(Popups()[0].text, "Sposób realizacji sieci Orlix.");
}

} // namespace
