// The modem configuration and connect dialogs driven offscreen against a scripted modem on a
// real pseudo-terminal: what opening sends and shows (also from a silent modem), the
// changes the user makes, their error popups, and the state kept in "Orlix.Gkp".
#include "orlix/modem/modem_dialogs.h"
#include "test_modem_peer.h"
#include "test_modem_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// Panel names for Shown and the title of every configuration failure popup.
const char kConfig[] = "ORLIX_MODEM_CONFIG";
const char kConnect[] = "ORLIX_MODEM_CONNECT";
const char kFailed[] = "Wystąpił błąd.";

class ModemDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(modem_.openResult(), 0);
        // getcwd must hand back the buffer itself, so it can be restored in TearDown.
        ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0); // "Orlix.Gkp" lands here
        // Set to 0.7 so the tests can check that opening a dialog leaves it unchanged.
        Orlix_Modem_CzasOczekiwania = 0.7;
        Orlix_Modem_JestEcho = 0;
        // The script keeps its own copy of the shared pointer, so changes made through Modem reach
        // the answers given.
        modem_.script([h = hayes_](const std::string& c) { return (*h)(c); });
    }
    void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }
    // Applies a change to the scripted modem through modem_.whileIdle. Tests call it from inside
    // dialog steps while a dialog is open.
    template <typename F> void Modem(F change) {
        modem_.whileIdle([&] { change(*hayes_); });
    }

    RecordedUi ui_;
    ModemPeer modem_;
    std::shared_ptr<ScriptedHayes> hayes_ = std::make_shared<ScriptedHayes>();
    TempDir dir_;
    char cwd_[4096];
};

// Reads a label or a line edit, and returns "?" when neither is shown so comparisons fail visibly.
std::string Text(const char* panel, const char* control) {
    if (auto* l = Shown<QLabel>(panel, control)) return l->text().toStdString();
    if (auto* e = Shown<QLineEdit>(panel, control)) return e->text().toStdString();
    return "?";
}

// Empty when the number list is not shown.
std::vector<std::string> Numbers() {
    std::vector<std::string> all;
    if (auto* l = Shown<QListWidget>(kConfig, "MCFG_NUMBERS"))
        for (int i = 0; i < l->count(); ++i)
            all.push_back(l->item(i)->text().toStdString());
    return all;
}

int Spin(const char* control) {
    auto* s = Shown<QSpinBox>(kConfig, control);
    return s ? s->value() : -1;
}

QDoubleSpinBox* Disturbance() {
    return Shown<QDoubleSpinBox>(kConfig, "MCFG_DISTURB");
}

QCheckBox* Check(const char* panel, const char* control) {
    return Shown<QCheckBox>(panel, control);
}

// setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so the
// signal is emitted by hand.
void Choose(const char* panel, const char* control, int index) {
    auto* c = Shown<QComboBox>(panel, control);
    c->setCurrentIndex(index);
    emit c->activated(index);
}

// Selecting all first makes the typed text replace the field, and Return commits it.
void TypeInto(const char* panel, const char* control, const char* text) {
    auto* e = Shown<QLineEdit>(panel, control);
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Commands sent on opening the configuration, in order: fixed settings, queries of the four stored
// numbers &Z0 to &Z3, the registers S0, S2, S7, S8 and S10, and the product query ATI3.
const std::vector<std::string> kOpening = {
    "ATE0\r",  "ATF1\r",  "ATQ0\r",   "ATV1\r",   "ATX4\r",   "ATY0\r",   "AT&B0\r",
    "AT&N0\r", "AT&U0\r", "AT&Z0?\r", "AT&Z1?\r", "AT&Z2?\r", "AT&Z3?\r", "ATS0?\r",
    "ATS2?\r", "ATS7?\r", "ATS8?\r",  "ATS10?\r", "ATI3\r"};

TEST_F(ModemDialogs, ConfigurationOpensWithWhatTheModemHoldsThenFallsBackWhenItIsSilent) {
    Modem([](ScriptedHayes& m) {
        m.echo = false;
        m.numbers[0] = "0,221234567";
        m.numbers[2] = "W5";
        // S0=3 rings, S2=35 (the '#' escape character), S7=45 wait, S8=7 pause, and S10=140, shown
        // as 14.0.
        m.registers = {{0, 3}, {2, 35}, {7, 45}, {8, 7}, {10, 140}};
    });
    {
        DialogUser user({{"opened", [] { return Shown<QWidget>(kConfig, "MCFG_CLOSE"); },
                          [] {
                              EXPECT_EQ(Text(kConfig, "MCFG_PRODUCT"), "SCRIPTED V.34 MODEM");
                              EXPECT_EQ(Numbers(),
                                        (std::vector<std::string>{"0,221234567", "brak numeru",
                                                                  "W5", "brak numeru"}));
                              EXPECT_EQ(Spin("MCFG_RINGS"), 3);
                              EXPECT_EQ(Text(kConfig, "MCFG_ESCAPE"), "#");
                              EXPECT_EQ(Spin("MCFG_WAIT"), 45);
                              EXPECT_EQ(Spin("MCFG_PAUSE"), 7);
                              EXPECT_DOUBLE_EQ(Disturbance()->value(), 14.0);
                              EXPECT_TRUE(Disturbance()->isEnabled());
                              EXPECT_TRUE(Check(kConfig, "MCFG_DISTURB_CHECK")->isChecked());
                              Press(kConfig, "MCFG_CLOSE");
                          }}},
                        [] { Press(kConfig, "MCFG_CLOSE"); });
        EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
        EXPECT_TRUE(user.done());
    }
    // Reading S2 sets the global escape character to '#', while reading S7 leaves the global wait
    // at 0.7.
    EXPECT_EQ(modem_.commands(), kOpening);
    EXPECT_EQ(Orlix_Modem_ZnakKonca, '#');
    EXPECT_EQ(Orlix_Modem_CzasOczekiwania, 0.7);

    // Silent: the fallbacks, and the registers as last read.
    modem_.clear();
    // From here the modem replies to nothing.
    modem_.answerAll(Answer{});
    DialogUser user({{"opened", [] { return Shown<QWidget>(kConfig, "MCFG_CLOSE"); },
                      [] {
                          // The product falls back to "nie dostępny" with its label still enabled.
                          // The register controls keep the values read on the first opening.
                          EXPECT_EQ(Text(kConfig, "MCFG_PRODUCT"), "nie dostępny");
                          EXPECT_TRUE(Shown<QLabel>(kConfig, "MCFG_PRODUCT")->isEnabled());
                          EXPECT_EQ(Numbers(), std::vector<std::string>(4, "brak numeru"));
                          EXPECT_EQ(Spin("MCFG_RINGS"), 3);
                          EXPECT_EQ(Text(kConfig, "MCFG_ESCAPE"), "#");
                          EXPECT_EQ(Spin("MCFG_WAIT"), 45);
                          EXPECT_EQ(Spin("MCFG_PAUSE"), 7);
                          EXPECT_DOUBLE_EQ(Disturbance()->value(), 14.0);
                          Press(kConfig, "MCFG_CLOSE");
                      }}},
                    [] { Press(kConfig, "MCFG_CLOSE"); });
    EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
    EXPECT_TRUE(user.done());
    // Without "OK" to "ATQ0" the other two fixed settings are not sent.
    std::vector<std::string> silent = kOpening;
    // Erasing [3, 5) removes "ATV1\r" and "ATX4\r".
    silent.erase(silent.begin() + 3, silent.begin() + 5);
    EXPECT_EQ(modem_.commands(), silent);
    EXPECT_TRUE(Messages().empty()) << "opening shows no failures";
}

TEST_F(ModemDialogs, ConfigurationSendsEachChangeAndReopensWithTheSameSettings) {
    // The text the number prompt will return.
    PromptAnswers() = {"0,22 555"};
    DialogUser user(
        {{"opened", [] { return Shown<QWidget>(kConfig, "MCFG_CLOSE"); },
          [&] {
              // Cleared once open, so the commands counted below are the user's changes only.
              modem_.clear();
              // 12.3 goes out in tenths as three digits: ATS10=123.
              Disturbance()->setValue(12.3);
          }},
         {"S10 sent", [&] { return modem_.lastCommand() == "ATS10=123\r"; },
          [] { Check(kConfig, "MCFG_DISTURB_CHECK")->click(); }},
         {"check off", [&] { return modem_.lastCommand() == "ATS10=255\r"; },
          [] {
              EXPECT_FALSE(Disturbance()->isEnabled());
              EXPECT_DOUBLE_EQ(Disturbance()->value(), 12.3);
              Check(kConfig, "MCFG_DISTURB_CHECK")->click();
          }},
         {"check on", [&] { return modem_.commands().size() == 3; },
          [&] {
              EXPECT_EQ(modem_.lastCommand(), "ATS10=123\r");
              EXPECT_TRUE(Disturbance()->isEnabled());
              // '*' is sent as its character code in three digits: ATS2=042.
              TypeInto(kConfig, "MCFG_ESCAPE", "*");
          }},
         {"escape sent", [&] { return modem_.lastCommand() == "ATS2=042\r"; },
          [&] {
              EXPECT_EQ(Orlix_Modem_ZnakKonca, '*');
              // From now on the modem refuses commands starting with AT&Z or ATS2.
              Modem([](ScriptedHayes& m) { m.rejected = {"AT&Z", "ATS2"}; });
              TypeInto(kConfig, "MCFG_ESCAPE", "+");
          }},
         {"escape refused", [&] { return Messages().size() == 1; },
          [&] {
              EXPECT_EQ(Messages()[0],
                        (ShownMessage{kFailed, "Rozkaz zapisu znaku końca transmisji danych "
                                               "wykonany niepoprawnie."}));
              EXPECT_EQ(Orlix_Modem_ZnakKonca, '+'); // taken even though the write failed
              auto* list = Shown<QListWidget>(kConfig, "MCFG_NUMBERS");
              // Activating the third number prompts for a new one (Messages()[1]), writes it with
              // AT&Z2 and, when that is refused, pops up a failure. The list still shows the new
              // number.
              emit list->itemActivated(list->item(2));
          }},
         {"number refused", [&] { return Messages().size() == 3; },
          [&] {
              EXPECT_EQ(Messages()[1].title, "Podaj nowy numer telefonu.");
              EXPECT_EQ(Messages()[1].text, "Wpisz");
              EXPECT_EQ(Messages()[2], (ShownMessage{kFailed, "Zapis ustawień do konfiguracji "
                                                              "użytkownika nr1 wykonany "
                                                              "niepoprawnie."}));
              EXPECT_EQ(modem_.lastCommand(), "AT&Z2=0,22 555\r");
              EXPECT_EQ(Numbers()[2], "0,22 555");
              Modem([](ScriptedHayes& m) { m.rejected.clear(); });
              // Max speed index 21 is sent as AT&U16.
              Choose(kConfig, "MCFG_MAX_SPEED", 21);
          }},
         {"speed sent", [&] { return modem_.lastCommand() == "AT&U16\r"; },
          [] {
              // Startup index 3 is sent on reopening as ATY3.
              Choose(kConfig, "MCFG_STARTUP", 3);
              Check(kConfig, "MCFG_CMD_ECHO")->click();
          }},
         {"echo sent", [&] { return modem_.lastCommand() == "ATE1\r"; },
          [] {
              EXPECT_EQ(Orlix_Modem_JestEcho, 1);
              Press(kConfig, "MCFG_CLOSE");
          }}},
        [] { Press(kConfig, "MCFG_CLOSE"); });
    EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
    EXPECT_TRUE(user.done());

    // Reopened: the switches and selectors come back and go to the modem again; S10 now reads
    // 255, so the check is off and the value keeps what was kept.
    modem_.clear();
    // S10 reads 255 on reopening.
    Modem([](ScriptedHayes& m) { m.registers[10] = 255; });
    DialogUser again({{"reopened", [] { return Shown<QWidget>(kConfig, "MCFG_CLOSE"); },
                       [] {
                           EXPECT_TRUE(Check(kConfig, "MCFG_CMD_ECHO")->isChecked());
                           EXPECT_EQ(Shown<QComboBox>(kConfig, "MCFG_MAX_SPEED")->currentIndex(),
                                     21);
                           EXPECT_FALSE(Check(kConfig, "MCFG_DISTURB_CHECK")->isChecked());
                           EXPECT_FALSE(Disturbance()->isEnabled());
                           EXPECT_DOUBLE_EQ(Disturbance()->value(), 12.3);
                           Press(kConfig, "MCFG_CLOSE");
                       }}},
                     [] { Press(kConfig, "MCFG_CLOSE"); });
    EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
    EXPECT_TRUE(again.done());
    // Kept settings are resent in opening order: sent[0] is the echo switch (ATE1), sent[5] the
    // startup choice (ATY3) and sent[8] the max speed (AT&U16).
    std::vector<std::string> sent = modem_.commands();
    ASSERT_GE(sent.size(), 9u);
    EXPECT_EQ(sent[0], "ATE1\r");
    EXPECT_EQ(sent[5], "ATY3\r");
    EXPECT_EQ(sent[8], "AT&U16\r");
}

TEST_F(ModemDialogs, ConfigurationFailuresShowTheirPopups) {
    struct Action {
        const char* rejected;
        std::function<void()> act;
        const char* text;
    };
    // Each action makes the modem refuse one command prefix and then triggers that command. The
    // two check clicks first block the S10 check and then unblock it, so they give different
    // texts.
    const std::vector<Action> actions = {
        {"ATE", [] { Check(kConfig, "MCFG_CMD_ECHO")->click(); },
         "Zapis aktywności echa lokalnego niepoprawny."},
        {"ATF", [] { Check(kConfig, "MCFG_DATA_ECHO")->click(); },
         "Zapis aktywności echa lokalnego danych niepoprawny."},
        {"ATY", [] { Choose(kConfig, "MCFG_STARTUP", 1); },
         "Zapis konfiguracji startowej niepoprawny."},
        {"ATZ", [] { Press(kConfig, "MCFG_RESET"); }, "Rozkaz resetowania wykonany niepoprawnie."},
        {"AT&B", [] { Choose(kConfig, "MCFG_SERIAL_SPEED", 1); },
         "Zapis trybu ustanawiania prędkości na łączu RS wykonany niepoprawnie."},
        {"AT&N", [] { Choose(kConfig, "MCFG_MIN_SPEED", 3); },
         "Zapis minimalnej prędkości połączenia wykonany niepoprawnie."},
        {"AT&W0", [] { Press(kConfig, "MCFG_SAVE0"); },
         "Zapis ustawień do konfiguracji użytkownika nr0 wykonany niepoprawnie."},
        {"AT&W1", [] { Press(kConfig, "MCFG_SAVE1"); },
         "Zapis ustawień do konfiguracji użytkownika nr1 wykonany niepoprawnie."},
        {"AT&T", [] { Press(kConfig, "MCFG_TEST"); }, "Rozkaz testowania wykonany niepoprawnie."},
        {"ATS0", [] { Shown<QSpinBox>(kConfig, "MCFG_RINGS")->setValue(4); },
         "Rozkaz zapisu ilości sygnałów przy odbieraniu połączenia wykonany niepoprawnie."},
        {"ATS7", [] { Shown<QSpinBox>(kConfig, "MCFG_WAIT")->setValue(4); },
         "Rozkaz zapisu czasu oczekiwania na połączenie wykonany niepoprawnie."},
        {"ATS8", [] { Shown<QSpinBox>(kConfig, "MCFG_PAUSE")->setValue(4); },
         "Rozkaz zapisu czasu trwania pauzy wykonany niepoprawnie."},
        {"ATS10", [] { Disturbance()->setValue(1.5); },
         "Rozkaz zapisu maksymalnego czasu trwania zakłóceń na łączu wykonany niepoprawnie."},
        {"ATS10", [] { Check(kConfig, "MCFG_DISTURB_CHECK")->click(); },
         "Rozkaz zablokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie."},
        {"ATS10", [] { Check(kConfig, "MCFG_DISTURB_CHECK")->click(); },
         "Rozkaz odblokowania kontroli czasu zakłóceń na łączu wykonany niepoprawnie."},
        {"AT&U", [] { Choose(kConfig, "MCFG_MAX_SPEED", 3); },
         "Zapis maksymalnej prędkości połączenia wykonany niepoprawnie."},
    };
    std::vector<DialogUser::Step> steps;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& a = actions[i];
        // A step starts only once the previous popup has been counted, so step i sees exactly i
        // messages. a refers into actions, which outlives user.
        steps.push_back({a.text, [i] { return Messages().size() == i; },
                         [this, &a] {
                             Modem([&a](ScriptedHayes& m) { m.rejected = {a.rejected}; });
                             a.act();
                         }});
    }
    steps.push_back({"all shown", [&] { return Messages().size() == actions.size(); },
                     [] { Press(kConfig, "MCFG_CLOSE"); }});
    DialogUser user(steps, [] { Press(kConfig, "MCFG_CLOSE"); });
    EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
    EXPECT_TRUE(user.done());
    ASSERT_EQ(Messages().size(), actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(Messages()[i], (ShownMessage{kFailed, actions[i].text})) << i;
}

// A bad port returns 1 before any panel opens, any command is sent or "Orlix.Gkp" is written.
TEST_F(ModemDialogs, ConfigurationRefusesABadPortWithoutAPanel) {
    EXPECT_EQ(Orlix_KonfiguracjaModemu(0), 1);
    EXPECT_EQ(Orlix_KonfiguracjaModemu(5), 1);
    EXPECT_TRUE(modem_.commands().empty());
    EXPECT_EQ(access("Orlix.Gkp", F_OK), -1);
}

TEST_F(ModemDialogs, ConnectCancelledDialsNothingAndKeepsT) {
    Modem([](ScriptedHayes& m) { m.echo = false; });
    DialogUser user({{"opened", [] { return Shown<QWidget>(kConnect, "MCON_CANCEL"); },
                      [] {
                          EXPECT_EQ(Text(kConnect, "MCON_PRODUCT"), "SCRIPTED V.34 MODEM");
                          Press(kConnect, "MCON_CANCEL");
                      }}},
                    [] { Press(kConnect, "MCON_CANCEL"); });
    EXPECT_EQ(Orlix_PolaczModem(1), 4);
    EXPECT_TRUE(user.done());
    // Cancelling the connect dialog sends only the product and S2 queries, never a dial.
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"ATI3\r", "ATS2?\r"}));
    EXPECT_EQ(Orlix_Modem_ZnakKonca, '+');
    EXPECT_EQ(Orlix_Modem_CzasOczekiwania, 0.7);
}

TEST_F(ModemDialogs, ConnectDimsTheNumberForManualDialingAlsoWhenReopened) {
    // With a silent modem the product shows the fallback text.
    modem_.answerAll(Answer{}); // the product cannot be read either
    auto number = [] { return Shown<QLineEdit>(kConnect, "MCON_NUMBER"); };
    DialogUser user({{"opened", [&] { return number() != nullptr; },
                      [&] {
                          EXPECT_EQ(Text(kConnect, "MCON_PRODUCT"), "nie dostępny");
                          EXPECT_TRUE(number()->isEnabled());
                          // Ticking manual dialing dims the number field. Index 1 of the dial mode
                          // selects pulse, and both choices reach the globals even though the
                          // dialog is cancelled.
                          Check(kConnect, "MCON_MANUAL")->click();
                      }},
                     {"dimmed", [&] { return !number()->isEnabled(); },
                      [] {
                          Choose(kConnect, "MCON_DIAL_MODE", 1);
                          Press(kConnect, "MCON_CANCEL");
                      }}},
                    [] { Press(kConnect, "MCON_CANCEL"); });
    EXPECT_EQ(Orlix_PolaczModem(1), 4);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(Orlix_Modem_WybieranieReczne, 1);
    EXPECT_EQ(Orlix_Modem_TrybWybierania, ORLIX_DIAL_PULSE);

    // The global is cleared before reopening, yet the field comes back dimmed and the global
    // returns to 1, so the manual choice comes from the state kept between openings.
    Orlix_Modem_WybieranieReczne = 0;
    DialogUser again({{"reopened", [&] { return number() != nullptr; },
                       [&] {
                           EXPECT_FALSE(number()->isEnabled());
                           Press(kConnect, "MCON_CANCEL");
                       }}},
                     [] { Press(kConnect, "MCON_CANCEL"); });
    EXPECT_EQ(Orlix_PolaczModem(1), 4);
    EXPECT_EQ(Orlix_Modem_WybieranieReczne, 1);
    Orlix_Modem_WybieranieReczne = 0;
}

TEST_F(ModemDialogs, ConnectDialsTheNumberGiven) {
    // The dial gets its echo followed by a verbose CONNECT 31200, and every other command goes to
    // the scripted modem.
    modem_.script([h = hayes_](const std::string& c) -> Answer {
        if (c.rfind("ATD", 0) == 0) return c + Verbose("CONNECT 31200");
        return (*h)(c);
    });
    Orlix_Modem_JestEcho = 1;
    DialogUser user({{"opened", [] { return Shown<QWidget>(kConnect, "MCON_NUMBER"); },
                      [] {
                          // Mode index 0 is tone, so the command sent is ATDT123.
                          Choose(kConnect, "MCON_DIAL_MODE", 0);
                          TypeInto(kConnect, "MCON_NUMBER", "123");
                          Press(kConnect, "MCON_CONNECT");
                      }}},
                    [] { Press(kConnect, "MCON_CANCEL"); });
    EXPECT_EQ(Orlix_PolaczModem(1), 0);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(modem_.lastCommand(), "ATDT123\r");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Nawiązano połączenie z prędkością transmisji 31200bps.");
    // Dialing through the connect dialog leaves the global wait unchanged.
    EXPECT_EQ(Orlix_Modem_CzasOczekiwania, 0.7);
}

} // namespace
