// The library's dialogs driven offscreen as a user drives them: the I/O editor (dimming,
// reading, writing, its state file), the address dialog's colours and the connector
// dialog's states, message and cancel. The instrument is a scripted line.

#include "orlix/link/config.h"
#include "orlix/services/dialogs.h"
#include "support/dialog_user.h"
#include "support/popup_recorder.h"
#include "support/scripted_line.h"
#include "support/sim_process.h"

#include "platform/qt_access.h"
#include "platform/userint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// The dialogs here talk to a scripted line that answers at once.
constexpr std::chrono::milliseconds kStepBound = std::chrono::seconds(10);
// Passed with kStepBound to every DialogUser below.
constexpr std::chrono::milliseconds kTick{2};

// Null while the panel shows no such spin box; the first step of each dialog test waits on that.
QSpinBox* Spin(const char* panel, const char* name) {
    return Shown<QSpinBox>(panel, name);
}

// The colour the digits of a spin box are drawn in, read from the pixels of its text field:
// 'r' red, 'k' black, '?' neither or both (the field on white shows only the text's colour).
char DigitColour(QSpinBox* spin) {
    // A null spin box, or one with no line edit inside, gives '?'.
    auto* edit = spin ? spin->findChild<QLineEdit*>() : nullptr;
    if (!edit) return '?';
    QImage image = edit->grab().toImage();
    bool red = false, black = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            // A pixel counts as red when red is above 180 and green and blue are below 80. It
            // counts as black when all three are below 60. Red digits on a white field meet only
            // the first test.
            red = red || (c.red() > 180 && c.green() < 80 && c.blue() < 80);
            black = black || (c.red() < 60 && c.green() < 60 && c.blue() < 60);
        }
    // Both colours present, or neither, gives '?'.
    return red == black ? '?' : (red ? 'r' : 'k');
}

// An instrument with 64 K of I/O cells on the scripted line.
struct Cells {
    // Indexed by address modulo 0x10000, so a read or write running past 0xFFFF wraps to cell 0.
    unsigned char cells[65536] = {};
    // When set, every request goes unanswered.
    bool silent = false;
    // The code byte of the last request, recorded even when silent.
    int lastCode = 0;

    // Reads n hex digits from position at; std::stoul throws on text that is not hex.
    static int Hex(const std::string& s, std::size_t at, std::size_t n) {
        return static_cast<int>(std::stoul(s.substr(at, n), nullptr, 16));
    }
    // Takes the request between 00 and its end byte: address byte, code byte, four hex digits of
    // start, two of count, and for a write the data. It then builds the matching answer.
    std::string answer(const std::string& text) {
        // Cast through unsigned char so that a code above 0x7F is not negative.
        lastCode = static_cast<unsigned char>(text[1]);
        if (silent) return "";
        // The answer opens with 00 and the request's address.
        std::string reply(1, '\0');
        reply += text[0];
        // Start and count are hex text: "0100" and "03" read three cells from 0x100.
        int start = Hex(text, 2, 4), count = Hex(text, 6, 2);
        // Code 0x46 reads cells; any other code is treated as a write.
        if (lastCode == 0x46) {
            char digits[3];
            for (int i = 0; i < count; ++i) {
                // Upper-case digits for each cell, so 0x12 becomes "12".
                std::snprintf(digits, sizeof digits, "%02X", cells[(start + i) & 0xFFFF]);
                reply += digits;
            }
            // The length byte is 0x82 plus the data characters: three cells make six digits,
            // giving 0x88.
            reply += static_cast<char>(0x82 + 2 * count);
        } else {
            for (int i = 0; i < count; ++i)
                cells[(start + i) & 0xFFFF] = static_cast<unsigned char>(Hex(text, 8 + 2 * i, 2));
            // A write answer carries no data, so its length byte is 0x82.
            reply += '\x82';
        }
        // 01 ends every answer.
        return reply + '\x01';
    }
};

class Dialogs : public ::testing::Test {
  protected:
    // Runs once for the suite, so the runtime is initialised before any panel is loaded.
    static void SetUpTestSuite() {
        // Static so that argv stays valid after the function returns.
        static char name[] = "tests_orlix";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(InitCVIRTE(1, argv), 1);
    }
    void SetUp() override {
        // The library's paths resolve under a fresh temporary folder for each test.
        setenv("ORLIX_PREFIX", dir_.path().c_str(), 1);
        // Saved so that TearDown can return to it.
        ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0); // the state file lands here
        std::strcpy(NazwaZbioruZGrafika, "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir"); // not there
        NrZlaczaRS = 1;
        // Popups are recorded instead of shown, so a message box cannot block the test.
        RecordedPopups().clear();
        SetPopupHandler(RecordPopup);
    }
    void TearDown() override {
        SetPopupHandler(nullptr);
        ASSERT_EQ(chdir(cwd_), 0);
        // The connector tests point ORLIX_COM1..4 at chosen files; these are unset so later tests
        // see none of them.
        for (int k = 1; k <= 4; ++k)
            unsetenv(("ORLIX_COM" + std::to_string(k)).c_str());
    }
    // A new folder for each test, so a state file from one test is never seen by the next.
    TempDir dir_;
    char cwd_[4096];
};

constexpr const char* kEditor = "ORLIX_IO_EDITOR";

// A control that is not shown counts as not dimmed.
bool Dimmed(const char* name) {
    QWidget* w = Shown<QWidget>(kEditor, name);
    return w && !w->isEnabled();
}

TEST_F(Dialogs, EditorReadsWritesAndReopensWithItsLastValues) {
    ScriptedLine line;
    Cells instrument;
    // The three cells at 0x100 hold 12 AB 07, which the read of three cells from 0x100 must bring
    // back.
    instrument.cells[0x100] = 0x12;
    instrument.cells[0x101] = 0xAB;
    instrument.cells[0x102] = 0x07;
    line.answer([&](const std::string& text) { return instrument.answer(text); });
    {
        // Each step has a name, a condition on the dialog and an action; the lambda after the
        // steps presses Close.
        DialogUser user(
            {{"the editor shows", [] { return Spin(kEditor, "IO_RD_COUNT") != nullptr; },
              [] { Spin(kEditor, "IO_RD_COUNT")->setValue(3); }},
             {"bytes 4 to 10 dimmed", [] { return Dimmed("IO_RD4_DEC") && Dimmed("IO_RD10_HEX"); },
              [] {
                  EXPECT_FALSE(Dimmed("IO_RD3_DEC"));
                  EXPECT_FALSE(Dimmed("IO_RD3_HEX"));
                  // Set in hex; the next step expects the decimal field to follow it.
                  Spin(kEditor, "IO_RD_START_HEX")->setValue(0x100);
              }},
             {"hex start copied", [] { return Spin(kEditor, "IO_RD_START_DEC")->value() == 0x100; },
              [] { Press(kEditor, "IO_READ"); }},
             {"cells read", [] { return Spin(kEditor, "IO_RD2_HEX")->value() == 0xAB; },
              [] {
                  EXPECT_EQ(Spin(kEditor, "IO_RD1_DEC")->value(), 0x12);
                  EXPECT_EQ(Spin(kEditor, "IO_RD3_HEX")->value(), 0x07);
                  EXPECT_EQ(Spin(kEditor, "IO_RESULT")->value(), 0);
                  Spin(kEditor, "IO_WR_COUNT")->setValue(2);
                  Spin(kEditor, "IO_WR_START_DEC")->setValue(0x200);
                  Spin(kEditor, "IO_WR1_HEX")->setValue(0xCD);
                  Spin(kEditor, "IO_WR2_DEC")->setValue(0x34);
                  Press(kEditor, "IO_WRITE");
              }},
             {"cells written", [&] { return instrument.cells[0x201] == 0x34; },
              [&] {
                  EXPECT_EQ(instrument.cells[0x200], 0xCD);
                  EXPECT_EQ(Spin(kEditor, "IO_WR1_DEC")->value(), 0xCD);
                  EXPECT_EQ(Spin(kEditor, "IO_WR_START_HEX")->value(), 0x200);
                  // From here on the instrument is silent, so the next read fails with 3.
                  instrument.silent = true;
                  Press(kEditor, "IO_READ");
              }},
             {"failed read shown", [] { return Spin(kEditor, "IO_RESULT")->value() == 3; },
              [] {
                  EXPECT_EQ(Spin(kEditor, "IO_RD1_DEC")->value(), 0x12); // untouched
                  Press(kEditor, "IO_CLOSE");
              }}},
            [] { Press(kEditor, "IO_CLOSE"); }, kStepBound, kTick);
        // Runs the editor for address 5, which returns 0 once the steps have closed it.
        EXPECT_EQ(Orlix_EdytorWeWy(5), 0);
        EXPECT_TRUE(user.done());
    }
    // Closing the editor leaves its state file in the working folder, which is the test's
    // temporary one.
    ASSERT_EQ(access("Orlix_01.Gkp", F_OK), 0);
    // Reopened: the last values are back, and so is the dimming they call for.
    DialogUser user(
        {{"the editor shows again", [] { return Spin(kEditor, "IO_RD_COUNT") != nullptr; },
          [] {
              // The reopened editor shows read count 3, start 0x100 and the read bytes as they
              // were left.
              EXPECT_EQ(Spin(kEditor, "IO_RD_COUNT")->value(), 3);
              EXPECT_EQ(Spin(kEditor, "IO_RD_START_DEC")->value(), 0x100);
              EXPECT_EQ(Spin(kEditor, "IO_RD2_DEC")->value(), 0xAB);
              EXPECT_EQ(Spin(kEditor, "IO_WR1_HEX")->value(), 0xCD);
              // Dimming follows the restored counts: read count 3 dims byte 4, and write count 2
              // dims byte 3 while leaving byte 2 active.
              EXPECT_TRUE(Dimmed("IO_RD4_HEX"));
              EXPECT_TRUE(Dimmed("IO_WR3_DEC"));
              EXPECT_FALSE(Dimmed("IO_WR2_DEC"));
              Press(kEditor, "IO_CLOSE");
          }}},
        [] { Press(kEditor, "IO_CLOSE"); }, kStepBound, kTick);
    EXPECT_EQ(Orlix_EdytorWeWy(5), 0);
    EXPECT_TRUE(user.done());
}

TEST_F(Dialogs, EditorRefusesAConnectorAbove100) {
    NrZlaczaRS = 101;
    // A connector above 100 makes the editor return 1 without leaving a state file.
    EXPECT_EQ(Orlix_EdytorWeWy(5), 1);
    EXPECT_EQ(access("Orlix_01.Gkp", F_OK), -1);
}

// Both fields of byte k are active exactly when the count reaches k (byte 1 always).
TEST_F(Dialogs, DimmingRuleForEveryCount) {
    int panel = Orlix_ZaladujPanel("OrlixG.Uir", nullptr, ORLIX_PANEL_IO_EDITOR);
    // GetPanelLoadError says why loading failed.
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    for (int c = 1; c <= IO_BYTES; ++c) {
        SetCtrlVal(panel, IO_RD_COUNT, c);
        // The write count runs the other way, so with c = 1 the read side has one active byte and
        // the write side has all IO_BYTES.
        SetCtrlVal(panel, IO_WR_COUNT, IO_BYTES + 1 - c);
        ObsEkrEdyt_UaktualnijAktywnoscPolOdczytowych(panel);
        for (int k = 1; k <= IO_BYTES; ++k)
            for (bool hex : {false, true}) {
                // Starts at -1 so that an attribute read which stores nothing cannot pass as 0.
                int dimmed = -1;
                GetCtrlAttribute(panel, Orlix_PoleBajtuWeWy(k, false, hex), ATTR_DIMMED, &dimmed);
                EXPECT_EQ(dimmed, k > c ? 1 : 0) << "read count " << c << " byte " << k;
                GetCtrlAttribute(panel, Orlix_PoleBajtuWeWy(k, true, hex), ATTR_DIMMED, &dimmed);
                EXPECT_EQ(dimmed, k > IO_BYTES + 1 - c ? 1 : 0)
                    << "write count " << c << " byte " << k;
            }
    }
    DiscardPanel(panel);
}

constexpr const char* kAddress = "ORLIX_ADDRESS";

TEST_F(Dialogs, AddressDialogColoursTheNewAddress) {
    ScriptedLine line;
    bool answer = true;
    line.answer([&](const std::string& text) -> std::string {
        if (!answer) return "";
        // a good reply, with the address 0x2C for a read
        std::string fields = text.substr(6, 2) == "01" ? "2C" : "";
        // The reply text is 71, the request's address, its tag, status 00, then the fields.
        std::string reply = "71" + text.substr(0, 2) + text.substr(4, 2) + "00" + fields;
        // XOR of every reply character, sent as two upper-case hex digits; the whole text is
        // framed by 00 and 01.
        int x = 0;
        for (char c : reply)
            x ^= static_cast<unsigned char>(c);
        char sum[3];
        std::snprintf(sum, sizeof sum, "%02X", x);
        return std::string(1, '\0') + reply + sum + '\x01';
    });
    // Set to 0x71, the value each reply here opens with.
    NrIdProg = 0x71;
    auto newAddress = [] { return Spin(kAddress, "ADDR_NEW"); };
    DialogUser user(
        {{"the dialog shows", [&] { return newAddress() != nullptr; },
          [] {
              Spin(kAddress, "ADDR_CURRENT")->setValue(5);
              Spin(kAddress, "ADDR_NEW")->setValue(5);
              Press(kAddress, "ADDR_ASSIGN"); // equal addresses are refused
          }},
         {"red", [&] { return DigitColour(newAddress()) == 'r'; },
          [&] {
              // Address 6 differs from the current 5, so this assignment is not refused and the
              // next step waits for black digits.
              newAddress()->setValue(6);
              Press(kAddress, "ADDR_ASSIGN");
          }},
         {"black", [&] { return DigitColour(newAddress()) == 'k'; },
          [] { Press(kAddress, "ADDR_READ_BTN"); }},
         {"address read", [] { return Spin(kAddress, "ADDR_READ")->value() == 0x2C; },
          [&] {
              // With no answer, the read field is expected to drop to 0.
              answer = false;
              Press(kAddress, "ADDR_READ_BTN");
          }},
         {"0 without an answer", [] { return Spin(kAddress, "ADDR_READ")->value() == 0; },
          [&] {
              answer = true;
              // Assigns through address 0; the last request text must start with the address 00.
              Press(kAddress, "ADDR_ASSIGN0");
          }},
         {"assigned through 0", [&] { return line.texts.size() >= 4; },
          [&] {
              EXPECT_EQ(line.texts.back().substr(0, 2), "00");
              Press(kAddress, "ADDR_CLOSE");
          }}},
        [] { Press(kAddress, "ADDR_CLOSE"); }, kStepBound, kTick);
    // Returns 0 once Close has been pressed.
    EXPECT_EQ(Orlix_NadNrId(), 0);
    EXPECT_TRUE(user.done());
}

constexpr const char* kConnector = "ORLIX_CONNECTOR";

// Empty when the state label is not shown.
std::string StateText(int k) {
    auto* l = Shown<QLabel>(kConnector, ("CONN_STATE" + std::to_string(k)).c_str());
    return l ? l->text().toStdString() : "";
}

QAbstractButton* Choice(int k) {
    return Shown<QAbstractButton>(kConnector, ("CONN_COM" + std::to_string(k)).c_str());
}

TEST_F(Dialogs, ConnectorDialogWithNothingPresentOnlyCancels) {
    // Every COM variable names a file that does not exist in the temporary folder, so all four
    // connectors are unavailable.
    for (int k = 1; k <= 4; ++k)
        setenv(("ORLIX_COM" + std::to_string(k)).c_str(), dir_.file("none").c_str(), 1);
    NrZlaczaRS = 2;
    DialogUser user(
        {{"the dialog shows", [] { return Choice(1) != nullptr; },
          [] {
              for (int k = 1; k <= 4; ++k) {
                  EXPECT_EQ(StateText(k), "niedostępny") << k;
                  auto* label =
                      Shown<QLabel>(kConnector, ("CONN_STATE" + std::to_string(k)).c_str());
                  // An unavailable connector is shown in blue; the mask drops the alpha byte.
                  EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF,
                            0x0000FFu);
                  EXPECT_FALSE(Choice(k)->isEnabled()) << k;
              }
              // OK with no choice possible brings up the message instead of closing.
              Press(kConnector, "CONN_OK");
          }},
         {"the message", [] { return !RecordedPopups().empty(); },
          [] { Press(kConnector, "CONN_CANCEL"); }}},
        [] { Press(kConnector, "CONN_CANCEL"); }, kStepBound, kTick);
    // Cancel returns 4 and leaves the connector number at 2.
    EXPECT_EQ(Orlix_WybNrZl(), 4);
    EXPECT_TRUE(user.done());
    ASSERT_EQ(RecordedPopups().size(), 1u);
    EXPECT_EQ(RecordedPopups()[0].title, "wiadomość");
    EXPECT_EQ(RecordedPopups()[0].text, "musisz coś wybrać");
    EXPECT_EQ(NrZlaczaRS, 2);
}

TEST_F(Dialogs, ConnectorDialogTellsFreeFromBusyAndTakesTheChoice) {
    int master[2], slave[2];
    char names[2][256];
    // openpty gives two pseudo-terminals, used as COM2 and COM3.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(openpty(&master[i], &slave[i], names[i], nullptr, nullptr), 0);
    setenv("ORLIX_COM1", dir_.file("none").c_str(), 1);
    setenv("ORLIX_COM2", names[0], 1);
    setenv("ORLIX_COM3", names[1], 1);
    setenv("ORLIX_COM4", dir_.file("none").c_str(), 1);
    ASSERT_EQ(flock(slave[1], LOCK_EX | LOCK_NB), 0); // another program holds COM3
    NrZlaczaRS = 3;
    DialogUser user(
        {{"the dialog shows", [] { return Choice(1) != nullptr; },
          [] {
              EXPECT_EQ(StateText(1), "niedostępny");
              EXPECT_EQ(StateText(2), "wolny");
              EXPECT_EQ(StateText(3), "zajęty");
              auto colour = [](int k) {
                  auto* l = Shown<QLabel>(kConnector, ("CONN_STATE" + std::to_string(k)).c_str());
                  return l->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
              };
              // The free pseudo-terminal is shown in green and the locked one in red.
              EXPECT_EQ(colour(2), 0x00FF00u);
              EXPECT_EQ(colour(3), 0xFF0000u);
              EXPECT_TRUE(Choice(3)->isChecked()); // the connector in use
              EXPECT_TRUE(Choice(2)->isEnabled());
              Choice(2)->click();
          }},
         {"COM2 chosen", [] { return Choice(2)->isChecked() && !Choice(3)->isChecked(); },
          [] { Press(kConnector, "CONN_OK"); }}},
        [] { Press(kConnector, "CONN_CANCEL"); }, kStepBound, kTick);
    // OK returns 0, and the chosen connector becomes the global one.
    EXPECT_EQ(Orlix_WybNrZl(), 0);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(NrZlaczaRS, 2);
    // Closed so that the pseudo-terminals do not reach the next test.
    for (int i = 0; i < 2; ++i) {
        close(master[i]);
        close(slave[i]);
    }
}

// Enter answers as OK, Escape as Cancel, from wherever the focus is in the dialog.
TEST_F(Dialogs, ConnectorDialogTakesEnterAsOkAndEscapeAsCancel) {
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    for (int k = 1; k <= 4; ++k)
        setenv(("ORLIX_COM" + std::to_string(k)).c_str(), k == 2 ? name : dir_.file("none").c_str(),
               1);
    // Return and the keypad's Enter both act as OK and keep COM2; Escape cancels with 4 and leaves
    // connector 1.
    struct {
        Qt::Key key;
        unsigned char result;
        int connector;
    } cases[] = {{Qt::Key_Return, 0, 2}, {Qt::Key_Enter, 0, 2}, {Qt::Key_Escape, 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key == Qt::Key_Escape ? "Escape" : "Enter");
        // Reset each round, so Escape is checked against the 1 set here.
        NrZlaczaRS = 1;
        DialogUser user(
            {{"the dialog shows", [] { return Choice(2) != nullptr; },
              [&] {
                  Choice(2)->click();
                  Choice(2)->setFocus();
                  // The key goes to the radio button holding the focus, not to a dialog button.
                  QTest::keyClick(Choice(2), c.key);
              }}},
            [] { Press(kConnector, "CONN_CANCEL"); }, kStepBound, kTick);
        EXPECT_EQ(Orlix_WybNrZl(), c.result);
        EXPECT_TRUE(user.done());
        EXPECT_EQ(NrZlaczaRS, c.connector);
    }
    // A choice was made before every key, so no message came up.
    EXPECT_TRUE(RecordedPopups().empty());
    close(master);
    close(slave);
}

} // namespace
