// Dialing over a real pseudo-terminal against a scripted modem: the dial command, the
// answers and their popups, a missing echo, cancelling while the modem dials (the progress
// panel stays alive and the wait costs no processor time), and manual dialing.
#include "orlix/modem/modem_dialogs.h"
#include "support/cpu_time.h"
#include "test_modem_peer.h"
#include "test_modem_ui.h"

#include "platform/qt_access.h"
#include "platform/utility.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Popup titles and the progress panel's name, compared against what Messages() records and what
// Shown finds by panel and control name.
const char kFailedTitle[] = "Wystąpił błąd podczas wybierania numeru połaczenia.";
const char kConnected[] = "Połączenie nawiązane.";
const char kProgress[] = "ORLIX_MODEM_DIALING";

class Dial : public ::testing::Test {
  protected:
    void SetUp() override {
        // The modem globals persist between tests, so each test starts from a short wait, no
        // expected echo and no remembered speed.
        ASSERT_EQ(modem_.openResult(), 0);
        Orlix_Modem_CzasOczekiwania = 0.2;
        Orlix_Modem_JestEcho = 0;
        Orlix_Modem_PredkoscPolaczenia = 0;
    }
    // The modem's S7 and, to the dial command, the given answer.
    void AnswerDial(Answer answer, bool echo = false) {
        // With echo on, the modem repeats each command before its reply. A dial answer gets that
        // repeat only on its first part, so a two-part answer becomes the repeat, then the later
        // parts with their own timing.
        modem_.script([answer, echo](const std::string& c) -> Answer {
            std::string e = echo ? c : "";
            // The dial code reads S7 before dialing, and its "030" becomes the progress bar's
            // maximum of 30 checked in the cancel test.
            if (c == "ATS7?\r") return e + "\r\n030\r\n\r\nOK\r\n";
            if (c.rfind("ATD", 0) == 0) {
                Answer a = answer;
                if (!a.parts.empty()) a.parts.front().bytes = e + a.parts.front().bytes;
                return a;
            }
            // Any other command, such as the hang-up, gets a verbose OK.
            return e + Verbose("OK");
        });
    }
    RecordedUi ui_;
    ModemPeer modem_;
};

// One scripted dial answer: the dial mode, the exact command expected on the line, the return of
// Orlix_WybierzNumer and the popups expected, in order.
struct AnswerCase {
    const char* name;
    const char* number;
    unsigned char mode;
    const char* answer;
    const char* sent;
    int result;
    std::vector<ShownMessage> shown;
};

// Gives gtest the case name for failure output instead of the raw bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class DialAnswer : public Dial, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DialAnswer, IsJudgedAndShown) {
    const AnswerCase& c = GetParam();
    // Each case runs with and without echo, because the echo is stripped before the answer is
    // judged. Everything global is reset on each pass, and the last speed is set to 9600 so a
    // CONNECT without a speed has something to show.
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "with echo" : "without echo");
        Orlix_Modem_JestEcho = echo;
        Orlix_Modem_PredkoscPolaczenia = 9600;
        Messages().clear();
        modem_.clear();
        // An empty first part, then the answer after 0.1, so the answer arrives after the dial
        // command has been written.
        AnswerDial(Answer({{"", 0}, {c.answer, 0.1}}), echo);
        EXPECT_EQ(Orlix_WybierzNumer(1, c.number, c.mode, 0), c.result);
        // Only the S7 query and the dial command are sent: a failed answer is not followed by a
        // hang-up.
        EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATS7?\r", c.sent}));
        EXPECT_EQ(Messages(), c.shown);
    }
}

// Connects and an answer outside the table ("ERROR") return 0, and the latter shows nothing. BUSY,
// NO CARRIER and NO DIAL TONE return 3, and BUSY matches in lower case too.
const AnswerCase kAnswers[] = {
    {"ToneConnectWithSpeed",
     "123",
     ORLIX_DIAL_TONE,
     "\r\nCONNECT 33600\r\n",
     "ATDT123\r",
     0,
     {{kConnected, "Nawiązano połączenie z prędkością transmisji 33600bps."}}},
    {"ConnectWithoutSpeedShowsTheLastOne",
     "123",
     ORLIX_DIAL_TONE,
     "\r\nCONNECT\r\n",
     "ATDT123\r",
     0,
     {{kConnected, "Nawiązano połączenie z prędkością transmisji 9600bps."}}},
    {"PulseBusy",
     "123",
     ORLIX_DIAL_PULSE,
     "\r\nBUSY\r\n",
     "ATDP123\r",
     3,
     {{kFailedTitle, "Połączenie o podanym numerze jest zajęte."}}},
    {"LowerCaseBusy",
     "0,22 1234",
     ORLIX_DIAL_TONE,
     "\r\nbusy\r\n",
     "ATDT0,22 1234\r",
     3,
     {{kFailedTitle, "Połączenie o podanym numerze jest zajęte."}}},
    {"NoCarrier",
     "5",
     ORLIX_DIAL_TONE,
     "\r\nNO CARRIER\r\n",
     "ATDT5\r",
     3,
     {{kFailedTitle, "Brak odpowiedzi ze strony modemu o podanym numerze połączenia."}}},
    {"NoDialTone",
     "5",
     ORLIX_DIAL_PULSE,
     "\r\nNO DIAL TONE\r\n",
     "ATDP5\r",
     3,
     {{kFailedTitle, "Brak sygnału na lini telefonicznej."}}},
    {"AnswerOutsideTheTable", "5", ORLIX_DIAL_TONE, "\r\nERROR\r\n", "ATDT5\r", 0, {}},
    {"SpeedBeyondAnIntShownWhole",
     "123",
     ORLIX_DIAL_TONE,
     "\r\nCONNECT 9999999999999\r\n",
     "ATDT123\r",
     0,
     {{kConnected, "Nawiązano połączenie z prędkością transmisji 9999999999999bps."}}},
};

// Test names come from the case names, so each must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Each, DialAnswer, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dial, ConnectTakesTheSpeedItGives) {
    // The speed ends at the first non-digit: "14400/ARQ" stores 14400.
    AnswerDial("\r\nCONNECT 14400/ARQ\r\n");
    EXPECT_EQ(Orlix_WybierzNumer(1, "1", ORLIX_DIAL_TONE, 0), 0);
    EXPECT_EQ(Orlix_Modem_PredkoscPolaczenia, 14400);
}

// The variable holds an int: a speed beyond it leaves the last one there, while the text
// shows what the modem sent.
TEST(DialJudge, SpeedBeyondTheVariableLeavesItAsItWas) {
    // Calls the judge directly, without a modem. 2147483647 is the int maximum and is stored,
    // while 2147483648 overflows and leaves 9600. Leading zeros are dropped both from the stored
    // value and from the text, so "00000000000000033600/V42" gives 33600 and "33600bps.".
    struct Case {
        const char* answer;
        int kept;
        const char* shown;
    } cases[] = {
        {"CONNECT 2147483647", 2147483647, "2147483647bps."},
        {"CONNECT 2147483648", 9600, "2147483648bps."},
        {"CONNECT 00000000000000033600/V42", 33600, "33600bps."},
    };
    for (const Case& c : cases) {
        Orlix_Modem_PredkoscPolaczenia = 9600;
        const char* title = nullptr;
        char text[ORLIX_DIAL_TEXT_MAX];
        EXPECT_EQ(Orlix_Modem_OcenOdpowiedz(c.answer, &title, text), 0) << c.answer;
        EXPECT_EQ(Orlix_Modem_PredkoscPolaczenia, c.kept) << c.answer;
        EXPECT_TRUE(std::string(text).ends_with(std::string(" ") + c.shown)) << text;
    }
}

// The modem answers S7 but gives nothing to the dial, not even the expected echo. The attempt must
// fail with 3 well under 1.5 s and without a popup.
TEST_F(Dial, MissingEchoEndsTheAttemptRightAfterTheWrite) {
    Orlix_Modem_JestEcho = 1;
    modem_.script([](const std::string& c) -> Answer {
        if (c == "ATS7?\r") return c + "\r\n030\r\n\r\nOK\r\n";
        return Answer{}; // no echo, no answer
    });
    double start = Timer();
    EXPECT_EQ(Orlix_WybierzNumer(1, "123", ORLIX_DIAL_TONE, 0), 3);
    EXPECT_LT(Timer() - start, 1.5);
    EXPECT_EQ(modem_.lastCommand(), "ATDT123\r");
    EXPECT_TRUE(Messages().empty());
}

// Ports 0 and 5 and a 51-character number return 1, while port 2 is valid but not open and returns
// 2. None of them writes anything to the modem.
TEST_F(Dial, BadPortAndTooLongANumberSendNothing) {
    EXPECT_EQ(Orlix_WybierzNumer(0, "1", ORLIX_DIAL_TONE, 0), 1);
    EXPECT_EQ(Orlix_WybierzNumer(5, "1", ORLIX_DIAL_TONE, 0), 1);
    EXPECT_EQ(Orlix_WybierzNumer(1, std::string(51, '1').c_str(), ORLIX_DIAL_TONE, 0), 1);
    EXPECT_EQ(Orlix_Polacz(5, 0), 1);
    EXPECT_EQ(Orlix_PolaczModem(0), 1);
    EXPECT_EQ(Orlix_WybierzNumer(2, "1", ORLIX_DIAL_TONE, 0), 2); // COM2 is not open
    EXPECT_TRUE(modem_.commands().empty());
}

// Both helpers return -1 or "" while the progress panel is not shown, so the step predicates stay
// false until it opens.
int Elapsed() {
    auto* bar = Shown<QProgressBar>(kProgress, "MDIAL_ELAPSED");
    return bar ? bar->value() : -1;
}

std::string Status() {
    auto* label = Shown<QLabel>(kProgress, "MDIAL_STATUS");
    return label ? label->text().toStdString() : "";
}

// The modem never answers the dial: the panel's timer ticks and its cancel button is seen
// while the wait sleeps; cancel hangs up.
TEST_F(Dial, CancelWhileTheModemDialsHangsUp) {
    // No answer to the dial, so Orlix_WybierzNumer waits until it is cancelled.
    AnswerDial(Answer{});
    int panel = Orlix_ZaladujPanelModemu(ORLIX_PANEL_DIALING);
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    // One tick counts one second (see TimerTickCountsOneSecond), and a 0.05 s interval makes six
    // "seconds" pass in about 0.3 s.
    SetCtrlAttribute(panel, MDIAL_TIMER, ATTR_INTERVAL, 0.05);
    InstallPopup(panel);
    double cpu0 = 0, wall0 = 0, cpu = 0, wall = 0;
    DialogUser user({{"waiting", [] { return Status() == "oczekuję na połączenie"; },
                      [&] {
                          // The maximum of 30 comes from the S7 reply "030".
                          EXPECT_EQ(Shown<QProgressBar>(kProgress, "MDIAL_ELAPSED")->maximum(), 30);
                          // CPU and wall time are sampled from the waiting status to the sixth
                          // tick. CPU below a quarter of the wall time shows the wait sleeps
                          // rather than spins.
                          cpu0 = ProcessCpuSeconds();
                          wall0 = Timer();
                      }},
                     {"the timer ticks", [] { return Elapsed() >= 6; },
                      [&] {
                          cpu = ProcessCpuSeconds() - cpu0;
                          wall = Timer() - wall0;
                          Press(kProgress, "MDIAL_CANCEL");
                      }}},
                    [] { Press(kProgress, "MDIAL_CANCEL"); });
    // A cancel returns 4 and sends ATH0 after the dial, with no popup.
    EXPECT_EQ(Orlix_WybierzNumer(1, "123", ORLIX_DIAL_TONE, panel), 4);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(Status(), "rozłączam modem od lini telefonicznej");
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATS7?\r", "ATDT123\r", "ATH0\r"}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_LT(cpu, 0.25 * wall) << "cpu " << cpu << " s in " << wall << " s of waiting";
    int enabled = -1;
    // The panel's timer is disabled once the dial returns.
    GetCtrlAttribute(panel, MDIAL_TIMER, ATTR_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    RemovePopup(panel);
    DiscardPanel(panel);
}

// The timer callback is called directly: a tick moves the bar from 4 to 5, and a commit event
// leaves it alone.
TEST_F(Dial, TimerTickCountsOneSecond) {
    int panel = Orlix_ZaladujPanelModemu(ORLIX_PANEL_DIALING);
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    SetCtrlAttribute(panel, MDIAL_ELAPSED, ATTR_MAX_VALUE, 30.0);
    SetCtrlVal(panel, MDIAL_ELAPSED, 4);
    EXPECT_EQ(ObsEkrWybNr_Czas(panel, MDIAL_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0), 0);
    EXPECT_EQ(ObsEkrWybNr_Czas(panel, MDIAL_TIMER, EVENT_COMMIT, nullptr, 0, 0), 0);
    int elapsed = 0;
    GetCtrlVal(panel, MDIAL_ELAPSED, &elapsed);
    EXPECT_EQ(elapsed, 5);
    DiscardPanel(panel);
}

TEST_F(Dial, ManualDialingSendsBlindDialingThenTheDialCommandAlone) {
    AnswerDial("\r\nCONNECT 2400\r\n");
    // Manual dialing sends ATX1 first, then the S7 query, then ATDP without a number. A popup asks
    // the user to dial before the connect popup appears.
    Orlix_Modem_WybieranieReczne = 1;
    Orlix_Modem_TrybWybierania = ORLIX_DIAL_PULSE;
    EXPECT_EQ(Orlix_Polacz(1, 0), 0);
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATX1\r", "ATS7?\r", "ATDP\r"}));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0],
              (ShownMessage{"Wykonaj.", "Wybierz numer na aparacie telefonicznym podłączonym "
                                        "do modemu. Potem naciśnij klawisz"}));
    EXPECT_EQ(Messages()[1].title, kConnected);
    // The manual flag is global and would carry into later tests.
    Orlix_Modem_WybieranieReczne = 0;
}

TEST_F(Dial, AutomaticDialingTakesTheNumberOfTheConnectDialog) {
    AnswerDial("\r\nCONNECT 2400\r\n");
    int connect = Orlix_ZaladujPanelModemu(ORLIX_PANEL_MODEM_CONNECT);
    ASSERT_GT(connect, 0) << GetPanelLoadError();
    // The number from the connect panel is sent as typed, "W" and comma included.
    SetCtrlVal(connect, MCON_NUMBER, "W0,123");
    Orlix_Modem_WybieranieReczne = 0;
    Orlix_Modem_TrybWybierania = ORLIX_DIAL_TONE;
    EXPECT_EQ(Orlix_Polacz(1, connect), 0);
    EXPECT_EQ(modem_.lastCommand(), "ATDTW0,123\r");
    DiscardPanel(connect);
}

} // namespace
