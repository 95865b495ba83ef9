// The poll through a long drain, a silent coordinator and a link that goes away: the
// window keeps handling events, a dead fetch ends the tick, a lost link is opened again
// by itself and the screens say so.
#include "sim_app_fixture.h"
#include "support/scripted_line.h"
#include "window_beat.h"

#include "app/operator.h"
#include "platform/qt_access.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>

namespace {

using apptest::AppTest;
using apptest::Popups;
using apptest::SimAppTest;

// ---- the drain against a scripted coordinator ----------------------------------------

std::string Hex(unsigned value, int digits) {
    char text[17];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The coordinator's reply on the line to one command text: 00 reply-text 01.
std::string Reply(const std::string& command, int status, const std::string& fields = "") {
    std::string text = command.substr(2, 2) + command.substr(0, 2) + command.substr(4, 2) +
                       Hex(static_cast<unsigned>(status), 2) + (status == 0 ? fields : "");
    unsigned sum = 0;
    for (char c : text)
        sum ^= static_cast<unsigned char>(c);
    return std::string(1, '\0') + text + Hex(sum, 2) + '\x01';
}

int Code(const std::string& command) {
    return std::stoi(command.substr(6, 2), nullptr, 16);
}

struct DrainCase {
    const char* name;
    int queued;       // what the coordinator says is waiting
    int recordStatus; // its answer to each record request; -1: none at all
    size_t recordRequests;
};
void PrintTo(const DrainCase& c, std::ostream* os) {
    *os << c.name;
}

class DrainTest : public AppTest, public ::testing::WithParamInterface<DrainCase> {
  protected:
    void TearDown() override {
        InicjujZmienne();
        AppTest::TearDown();
    }
};

// A fetch that nobody answers five times ends the tick, however many records wait; a
// record the coordinator refuses with a status is lost and the next ones are still asked for.
TEST_P(DrainTest, AFetchNobodyAnswersEndsTheTick) {
    const DrainCase& c = GetParam();
    InicjujZmienne();
    ScriptedLine line;
    line.answer([&](const std::string& text) -> std::string {
        switch (Code(text)) {
        case 0x03:
            return Reply(text, 0, "01D8");
        case 0x81:
            return Reply(text, 0, Hex(static_cast<unsigned>(c.queued), 4));
        default:
            return c.recordStatus < 0 ? "" : Reply(text, c.recordStatus);
        }
    });
    CbkFun_MainTimer(0, 0, EVENT_TIMER_TICK, nullptr, 0, 0);
    size_t records = 0;
    for (const std::string& t : line.texts)
        records += Code(t) == 0x82;
    EXPECT_EQ(records, c.recordRequests);
}

INSTANTIATE_TEST_SUITE_P(Queue, DrainTest,
                         ::testing::Values(DrainCase{"FFFFWaitingThenSilence", 0xFFFF, -1, 5},
                                           DrainCase{"ThreeRefusedWithAStatus", 3, 0x04, 15},
                                           DrainCase{"StatusThreeIsAnAnswerToo", 2, 0x03, 10}),
                         [](const ::testing::TestParamInfo<DrainCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the window through a drain -------------------------------------------------------

// A long drain lets the window's events in between exchanges: a timer fires meanwhile,
// and a tick started from it is refused instead of running inside the drain.
TEST_F(SimAppTest, EventsAreHandledThroughALongDrainAndNoTickNests) {
    Start({"--modules", "3", "--report-interval", "0", "--fifo", "100", "--baud", "38400"});
    int fired = 0;
    size_t nestedRequests = 0;
    QTimer::singleShot(50, [&] {
        ++fired;
        size_t before = sim->logLines().size();
        Tick(); // nested: must not start
        nestedRequests = sim->logLines().size() - before;
    });
    double start = monotonicSeconds();
    Tick();
    double took = monotonicSeconds() - start;
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(nestedRequests, 0u);
    EXPECT_EQ(Logged(0x82).size(), 100u);
    // 100 records at 17.9 a second, yet the window never waited long for its turn.
    EXPECT_GT(took, 4.0);
    EXPECT_LT(Fun_LongestBusySeconds(), 1.0);
}

// ---- the window while the link waits for a reply ----------------------------------------

struct LogLine {
    double time;
    int code;
    std::string fault;
};

std::vector<LogLine> TimedLog(const SimProcess& sim) {
    std::vector<LogLine> out;
    for (const std::string& line : sim.logLines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        out.push_back({j.value("time", 0.0), j["code"].is_number() ? j["code"].get<int>() : -1,
                       j["fault"].is_string() ? j["fault"].get<std::string>() : ""});
    }
    return out;
}

// The program's wait function is installed, as at start-up.
class LinkWaitTest : public SimAppTest {
  protected:
    void SetUp() override {
        SimAppTest::SetUp();
        Orlix_UstawFunkcjeCzekania(Fun_LetEventsInWhileLinkWaits);
    }
    void TearDown() override {
        Orlix_UstawFunkcjeCzekania(nullptr);
        SimAppTest::TearDown();
    }
    static void ClickPower(int panel) {
        DisplayPanel(panel);
        auto* power = qobject_cast<QAbstractButton*>(CtrlWidget(panel, PREV_POWER));
        ASSERT_NE(power, nullptr);
        QTest::mouseClick(power, Qt::LeftButton, {}, QPoint(8, power->height() / 2));
    }
};

// The first attempt of each record request gets no answer: over the relay that costs 2 s,
// and the window keeps its events all through it. The power switch clicked in that wait is sent
// when the exchange is over, not inside it.
TEST_F(LinkWaitTest, ARelayWaitKeepsTheWindowAliveAndACommandWaitsForTheExchange) {
    StartRelay({"--modules", "1", "--report-interval", "0", "--fifo", "2", "--fail",
                "first-unanswered:0x82"});
    bool clicked = false;
    WindowBeat beat([&] {
        if (clicked || !DeviceList[0].used || !Fun_LinkBusy()) return;
        clicked = true;
        ClickPower(DeviceList[0].previewPanel);
    });
    beat.begin();
    double start = monotonicSeconds();
    Tick();
    beat.end();
    EXPECT_GE(monotonicSeconds() - start, 2.0); // the wait itself is as long as it was
    EXPECT_LT(beat.longest(), 0.1);
    EXPECT_LT(Fun_LongestBusySeconds(), 0.1);
    ASSERT_TRUE(clicked);

    std::vector<LogLine> log = TimedLog(*sim);
    auto power =
        std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.code == 0x83; });
    ASSERT_NE(power, log.end());
    ASSERT_NE(power, log.begin());
    const LogLine& waited = *(power - 1);
    EXPECT_EQ(waited.fault, "unanswered");
    EXPECT_GE(power->time - waited.time, 1.9);
    EXPECT_TRUE(Popups().empty());
}

// A command's own waits let the window's events in too; the polling timer ticks meanwhile,
// and no tick starts inside the command. Five unanswered attempts, then the message.
TEST_F(LinkWaitTest, ACommandWithoutAnswerKeepsTheWindowAliveAndNoTickStartsInIt) {
    Start({"--modules", "1", "--report-interval", "0", "--fail", "never-answered"});
    const size_t before = TimedLog(*sim).size(); // the serial number asked for at start
    int panel = LoadPanel(0, PanelFilePath, PANEL_PREVIEW);
    SetCtrlVal(panel, PREV_NETADDRESS, 0x1234);
    SetCtrlVal(panel, PREV_POWER, 1);
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_INTERVAL, 0.03);
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, 1);
    WindowBeat beat;
    beat.begin();
    ClbkFun_PrevScr_PowerOnOff(panel, PREV_POWER, EVENT_COMMIT, nullptr, 0, 0);
    beat.end();
    double longest = beat.longest();
    SetCtrlAttribute(MainPanel, MAIN_TIMER, ATTR_ENABLED, 0);
    EXPECT_LT(longest, 0.1);
    std::vector<LogLine> log = TimedLog(*sim);
    ASSERT_EQ(log.size(), before + 5);
    for (size_t i = before; i < log.size(); ++i)
        EXPECT_EQ(log[i].code, 0x83) << i;
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0].text, "Change of settings not succesfull.");
    DiscardPanel(panel);
}

// ---- link lost and back ---------------------------------------------------------------

const std::regex kLost("Link lost at \\d\\d:\\d\\d:\\d\\d, reconnecting\\.\\.\\.");
const std::regex kBack("Link back since \\d\\d:\\d\\d:\\d\\d");

class RecoveryTest : public SimAppTest {
  protected:
    // Ends the simulator and starts a new one on the same pseudo-terminal path or port,
    // while the program keeps its link as it was.
    void RestartPeer(std::vector<std::string> options) {
        options.insert(options.end(), {"--log", dir.file("restarted.log")});
        sim.reset();
        sim = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    bool TickUntilPolled(double seconds) {
        return TickUntil([&] { return !Logged(0x82).empty(); }, seconds);
    }
};

TEST_F(RecoveryTest, APseudoTerminalThatVanishesAndComesBackIsReopened) {
    Start({"--modules", "2", "--report-interval", "0", "--fifo", "2"});
    const std::string path = sim->ptyPath();
    Tick();
    ASSERT_EQ(Logged(0x82).size(), 2u);
    EXPECT_EQ(Text(MainPanel, MAIN_LINKSTATE), "Link open");

    sim.reset(); // the device is gone
    Tick();
    EXPECT_TRUE(Orlix_LaczeUtracone());
    EXPECT_TRUE(std::regex_match(Text(MainPanel, MAIN_LINKSTATE), kLost))
        << Text(MainPanel, MAIN_LINKSTATE);

    RestartPeer({"--pty", path, "--modules", "2", "--report-interval", "0", "--fifo", "2"});
    ASSERT_TRUE(TickUntilPolled(15.0));
    EXPECT_FALSE(Orlix_LaczeUtracone());
    EXPECT_GE(Fun_LinkRecoveries(), 1);
    EXPECT_TRUE(std::regex_match(Text(MainPanel, MAIN_LINKSTATE), kBack))
        << Text(MainPanel, MAIN_LINKSTATE);
    EXPECT_TRUE(apptest::Popups().empty());
}

TEST_F(RecoveryTest, ARelayRestartedOnTheSamePortIsConnectedAgain) {
    StartRelay({"--modules", "2", "--report-interval", "0", "--fifo", "2"});
    const std::string port = std::to_string(sim->tcpPort());
    Tick();
    ASSERT_EQ(Logged(0x82).size(), 2u);

    RestartPeer({"--tcp", port, "--modules", "2", "--report-interval", "0", "--fifo", "2"});
    ASSERT_TRUE(TickUntilPolled(15.0));
    EXPECT_GE(Fun_LinkRecoveries(), 1);
    EXPECT_TRUE(std::regex_match(Text(MainPanel, MAIN_LINKSTATE), kBack))
        << Text(MainPanel, MAIN_LINKSTATE);
    EXPECT_TRUE(apptest::Popups().empty()); // renewing shows no message
}

// A renewal that fails is not tried again at once: the link keeps a pace of its attempts.
TEST_F(RecoveryTest, ALostLinkIsTriedAgainOnlyEveryFewSeconds) {
    Start({"--modules", "1", "--report-interval", "0"});
    sim.reset();
    Tick(); // finds the device gone
    ASSERT_TRUE(Orlix_LaczeUtracone());
    EXPECT_EQ(Orlix_OdnowLacze(), -1); // the device is still missing
    double start = monotonicSeconds();
    int ticks = 0;
    for (; monotonicSeconds() - start < 0.5; ++ticks)
        Tick(); // each one costs next to nothing: no attempt, no time-out
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(Orlix_LaczeUtracone());
}

// ---- stale values ---------------------------------------------------------------------

TEST_F(SimAppTest, AModuleWithoutRecentReportsIsMarkedOld) {
    Start({"--modules", "1", "--report-interval", "0", "--fifo", "1"});
    OperatorSettings settings;
    settings.pumps.staleAfterSeconds = 1.0;
    ASSERT_EQ(Fun_ApplyOperatorSettings(settings), 0);
    Tick();
    ASSERT_EQ(ItemCount(), 1);
    const int panel = DeviceList[0].previewPanel;
    EXPECT_EQ(Text(panel, PREV_LASTREPORT), "");
    const std::regex old("no report since \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(TickUntil([&] { return std::regex_match(Text(panel, PREV_LASTREPORT), old); }, 5.0))
        << Text(panel, PREV_LASTREPORT);
}

} // namespace
