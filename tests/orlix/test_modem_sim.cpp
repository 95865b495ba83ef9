// The modem path against the simulated modem (orlix-sim --modem) on a real pseudo-terminal:
// the AT functions on its registers and numbers, dialing by its phone book, an instrument
// command through the connection and the disconnect, cancelling, manual dialing, and the
// configuration dialog showing what the modem holds.
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/modem/modem_dialogs.h"
#include "orlix/services/identify.h"
#include "support/sim_link.h"
#include "support/sim_process.h"
#include "support/temp_prefix.h"
#include "test_modem_ui.h"

#include "platform/utility.h"

#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

// Panel names that Shown and Press look up: the configuration dialog and the dialing-progress
// panel.
const char kConfig[] = "ORLIX_MODEM_CONFIG";
const char kProgress[] = "ORLIX_MODEM_DIALING";

// Each test gets a fresh simulator process, temporary directories and popup recorder; the modem
// globals are reset in SetUp because they outlive a test.
class ModemSim : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0); // "Orlix.Gkp" lands here
        SimLinkOptions link;
        link.timeout = 0.3;
        link.com = 1;
        link.checkEcho = false;
        ASSERT_EQ(OpenSimLink(Wire::Pty, sim_, link), "");
        // The modem globals persist between tests, so each test starts from the same values: a 0.5
        // s modem time-out, echo on, '+' as the escape character and automatic dialing.
        Orlix_Modem_CzasOczekiwania = 0.5;
        Orlix_Modem_JestEcho = 1; // the modem starts with E1
        Orlix_Modem_ZnakKonca = '+';
        Orlix_Modem_WybieranieReczne = 0;
    }
    void TearDown() override {
        Orlix_ZamZlacze();
        unsetenv("ORLIX_COM1");
        // Returns to the directory saved in SetUp; this runs before the members are destroyed, so
        // the process does not stay inside dir_ once it is removed.
        ASSERT_EQ(chdir(cwd_), 0);
    }
    // The simulator writes its log as it goes, so this polls it for up to `seconds` until some
    // line contains the text, instead of reading it once.
    bool Logged(const std::string& text, double seconds = 5.0) const {
        return WaitFor(
            [&] {
                auto lines = sim_.logLines();
                return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                    return l.find(text) != std::string::npos;
                });
            },
            seconds);
    }

    TempPrefix machine_;
    TempDir dir_;
    RecordedUi ui_;
    // Declared after dir_, whose paths it uses, so it starts only once dir_ exists. In the phone
    // book, 123 connects at 33600, 5 is busy, 7 gives no carrier and 999 never answers; the entry
    // with an empty number is the one manual dialing reaches at 9600.
    SimProcess sim_{{"--pty", dir_.file("modem"), "--modem", "--phone", "123=connect:33600",
                     "--phone", "5=busy", "--phone", "7=no-carrier", "--phone", "999=silent",
                     "--phone", "=connect:9600", "--answer-delay-ms", "50", "--log",
                     dir_.file("sim.log")}};
    char cwd_[4096];
};

TEST_F(ModemSim, IdentifiesAndKeepsItsRegistersAndNumbers) {
    char product[51] = {};
    // Echo is cleared first, so the check below shows that identification finds the modem's echo
    // for itself.
    Orlix_Modem_JestEcho = 0;
    double start = Timer();
    ASSERT_EQ(Orlix_IdentyfikujModem(1, product), 0);
    EXPECT_STREQ(product, "ORLIX-SIM V.92 MODEM");
    EXPECT_EQ(Orlix_Modem_JestEcho, 1);

    int rings = -1, wait = -1, pause = -1;
    unsigned char escape = 0;
    double disturb = -1;
    EXPECT_EQ(Orlix_Modem_PodOdbierzPolaczeniePoSygnalach(1, &rings), 0);
    EXPECT_EQ(Orlix_Modem_PodZnakKoncaTransmisjiDanych(1, &escape), 0);
    EXPECT_EQ(Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(1, &wait), 0);
    EXPECT_EQ(Orlix_Modem_PodCzasTrwaniaPauzy(1, &pause), 0);
    EXPECT_EQ(Orlix_Modem_PodMaxCzasZaklocenNaLaczu(1, &disturb), 0);
    // These are the simulator's starting values; the writes below change two of them and read them
    // back.
    EXPECT_EQ(rings, 0);
    EXPECT_EQ(escape, '+');
    EXPECT_EQ(wait, 50);
    EXPECT_EQ(pause, 2);
    EXPECT_DOUBLE_EQ(disturb, 1.4);
    double guard = -1;
    EXPECT_EQ(Orlix_Modem_PodCzasOchronny(1, &guard), 0);
    EXPECT_DOUBLE_EQ(guard, 1.0); // S12 50 fiftieths

    EXPECT_EQ(Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie(1, 20), 0);
    EXPECT_EQ(Orlix_Modem_ZapMaxCzasZaklocenNaLaczu(1, 25.5), 0);
    // Slot 2 gets a number containing a comma, and it comes back unchanged.
    EXPECT_EQ(Orlix_Modem_ZapNrTelDoPamieci(1, 2, "0,22555"), 0);
    char number[51] = {};
    EXPECT_EQ(Orlix_Modem_PodNrTelZPamieci(1, 2, number), 0);
    EXPECT_STREQ(number, "0,22555");
    // An empty slot answers an empty line before its "OK".
    EXPECT_EQ(Orlix_Modem_PodNrTelZPamieci(1, 3, number), 0);
    EXPECT_STREQ(number, "");
    EXPECT_EQ(Orlix_Modem_PodCzasOczekiwaniaNaPolaczenie(1, &wait), 0);
    EXPECT_EQ(wait, 20);
    EXPECT_EQ(Orlix_Modem_PodMaxCzasZaklocenNaLaczu(1, &disturb), 0);
    EXPECT_DOUBLE_EQ(disturb, 25.5);
    EXPECT_EQ(Orlix_Modem_ZapUstawieniaStaleDlaOrlix(1), 0);
    // Each exchange ends with the modem's "OK", long before its time-out of 0.5 s (5 s).
    EXPECT_LT(Timer() - start, 3.0);
}

TEST_F(ModemSim, ConnectsRunsAnInstrumentCommandAndDisconnects) {
    // Number 123 connects at 33600; with panel 0, the only message shown is the recorded popup
    // that names that rate.
    ASSERT_EQ(Orlix_WybierzNumer(1, "123", ORLIX_DIAL_TONE, 0), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              (ShownMessage{"Połączenie nawiązane.", "Nawiązano połączenie z prędkością transmisji "
                                                     "33600bps."}));
    EXPECT_TRUE(Logged("MODEM connected 33600"));
    // The link's echo test met the modem's command echo when the link opened; a host tests
    // the connection's line again.
    EXPECT_EQ(Orlix_JestEcho, 1);
    Orlix_PrzywrocCzasOczekiwania();
    EXPECT_EQ(Orlix_SprawCzyJestEcho(), 0);
    EXPECT_EQ(Orlix_JestEcho, 0);
    int type = 0;
    // An instrument at address 40 now answers through the connection with its type code.
    EXPECT_EQ(Orlix_PrzedstawSie(40, &type), 0);
    EXPECT_EQ(type, 0x01D8);

    // Raised here to show that the disconnect sets the modem time-out back to 0.5 s.
    Orlix_Modem_CzasOczekiwania = 3;
    EXPECT_EQ(Orlix_RozlaczModem(1), 0);
    EXPECT_EQ(Orlix_Modem_CzasOczekiwania, 0.5);
    EXPECT_TRUE(Logged("MODEM hung up"));
    // Back in command mode, an instrument command reaches no instrument.
    Orlix_PrzywrocCzasOczekiwania();
    // Result 3 here, the same result as each failed dial in the next test.
    EXPECT_EQ(Orlix_PrzedstawSie(40, &type), 3);
}

TEST_F(ModemSim, FailedAnswersByThePhoneBook) {
    const char failed[] = "Wystąpił błąd podczas wybierania numeru połaczenia.";
    // Busy on pulse dialing, no carrier on tone, and an unknown number all give 3; only busy gets
    // its own text.
    EXPECT_EQ(Orlix_WybierzNumer(1, "5", ORLIX_DIAL_PULSE, 0), 3);
    // The wait register, 50 at the start, is cut to 1 so that the unanswered dial to 7 ends
    // quickly.
    EXPECT_EQ(Orlix_Modem_ZapCzasOczekiwaniaNaPolaczenie(1, 1), 0); // NO CARRIER after 1 s
    EXPECT_EQ(Orlix_WybierzNumer(1, "7", ORLIX_DIAL_TONE, 0), 3);
    EXPECT_EQ(Orlix_WybierzNumer(1, "404", ORLIX_DIAL_TONE, 0), 3); // not in the book
    EXPECT_EQ(Messages(),
              (std::vector<ShownMessage>{
                  {failed, "Połączenie o podanym numerze jest zajęte."},
                  {failed, "Brak odpowiedzi ze strony modemu o podanym numerze połączenia."},
                  {failed, "Brak odpowiedzi ze strony modemu o podanym numerze połączenia."}}));
}

TEST_F(ModemSim, CancelWhileASilentNumberRingsHangsUp) {
    int panel = Orlix_ZaladujPanelModemu(ORLIX_PANEL_DIALING);
    ASSERT_GT(panel, 0) << GetPanelLoadError();
    InstallPopup(panel);
    // One step: once the status label shows the waiting text, press cancel; the closing function
    // presses cancel as well.
    DialogUser user({{"waiting",
                      [] {
                          auto* l = Shown<QLabel>(kProgress, "MDIAL_STATUS");
                          return l && l->text() == "oczekuję na połączenie";
                      },
                      [] { Press(kProgress, "MDIAL_CANCEL"); }}},
                    [] { Press(kProgress, "MDIAL_CANCEL"); });
    // Number 999 never answers, so only the cancel ends the dial, with result 4; the log then
    // shows the hang-up command ATH0.
    EXPECT_EQ(Orlix_WybierzNumer(1, "999", ORLIX_DIAL_TONE, panel), 4);
    EXPECT_TRUE(user.done());
    EXPECT_TRUE(Logged("AT> ATH0"));
    RemovePopup(panel);
    DiscardPanel(panel);
    // The modem is in command mode again and answers.
    EXPECT_EQ(Orlix_Modem_OdluzSluchawke(1), 0);
}

TEST_F(ModemSim, ManualDialingGoesOffHookWithoutANumber) {
    // Manual dialing is switched off again right after the call, as SetUp also does for the next
    // test.
    Orlix_Modem_WybieranieReczne = 1;
    EXPECT_EQ(Orlix_Polacz(1, 0), 0);
    Orlix_Modem_WybieranieReczne = 0;
    // Two popups: the one titled Wykonaj. comes first, and the second reports the 9600 bps
    // connection.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].title, "Wykonaj.");
    EXPECT_EQ(Messages()[1].text, "Nawiązano połączenie z prędkością transmisji 9600bps.");
    EXPECT_TRUE(Logged("AT> ATX1"));
    EXPECT_TRUE(Logged("MODEM connected 9600"));
    EXPECT_EQ(Orlix_RozlaczModem(1), 0);
}

TEST_F(ModemSim, ConfigurationDialogShowsWhatTheModemHolds) {
    // Slot 1 and the ring count are set before the dialog opens, so the dialog must read them from
    // the modem: list item 1 shows W123, item 0 stays empty, and rings show 3.
    ASSERT_EQ(Orlix_Modem_ZapNrTelDoPamieci(1, 1, "W123"), 0);
    ASSERT_EQ(Orlix_Modem_ZapOdbierzPolaczeniePoSygnalach(1, 3), 0);
    double start = Timer(), opened = 0;
    DialogUser user({{"opened", [] { return Shown<QWidget>(kConfig, "MCFG_CLOSE"); },
                      [&] {
                          // Time from the call until the close button first shows, which covers
                          // the dialog's reading of the modem.
                          opened = Timer() - start;
                          auto* product = Shown<QLabel>(kConfig, "MCFG_PRODUCT");
                          EXPECT_EQ(product->text().toStdString(), "ORLIX-SIM V.92 MODEM");
                          auto* list = Shown<QListWidget>(kConfig, "MCFG_NUMBERS");
                          EXPECT_EQ(list->item(0)->text().toStdString(), ""); // empty slot
                          EXPECT_EQ(list->item(1)->text().toStdString(), "W123");
                          EXPECT_EQ(Shown<QSpinBox>(kConfig, "MCFG_RINGS")->value(), 3);
                          EXPECT_EQ(Shown<QSpinBox>(kConfig, "MCFG_WAIT")->value(), 50);
                          EXPECT_EQ(Shown<QSpinBox>(kConfig, "MCFG_PAUSE")->value(), 2);
                          Press(kConfig, "MCFG_CLOSE");
                      }}},
                    [] { Press(kConfig, "MCFG_CLOSE"); });
    // Runs the dialog until the user's step presses close; the opened time is set inside that
    // step.
    EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
    EXPECT_TRUE(user.done());
    // About twenty exchanges, each over at the modem's answer rather than after 0.2 s (2 s).
    EXPECT_LT(opened, 2.0);
}

} // namespace
