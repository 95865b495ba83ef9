// The link configuration file "C:\Orlix.Kfg" and the start-up question about the link type.
#include "orlix/link/config.h"
#include "platform/userint.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These are the values the reader is expected to leave when the file sets nothing. Each case below
// starts from a fresh Settings and changes only the fields its text should set.
struct Settings {
    int type = 0, port = 2, id = 113, tcpPort = 66, ask = 1;
    double timeout = 0.5, tcpTimeout = 500;
    std::string server = "localhost", panelFile = "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir";
};

// Copies the library's configuration globals into a Settings, so that a whole configuration can be
// compared in one call; the string globals become std::string copies.
Settings Current() {
    Settings s;
    s.type = TypLacza;
    s.port = NrZlaczaRS;
    s.id = NrIdProg;
    s.tcpPort = NrPortuTCP;
    s.ask = CzyPytacOPolaczenie;
    s.timeout = CzasOczekiwaniaRS;
    s.tcpTimeout = TCPIP_TimeOut;
    s.server = NazwaServeraOrlixTCP;
    s.panelFile = NazwaZbioruZGrafika;
    return s;
}

// The context, the first 80 characters of the file text, is streamed into every failure, so a
// broken case inside the loop can be told apart. The doubles use EXPECT_DOUBLE_EQ, so a value
// parsed from text such as "0.05" still matches the literal.
void ExpectSettings(const Settings& want, const std::string& context) {
    Settings got = Current();
    EXPECT_EQ(got.type, want.type) << context;
    EXPECT_EQ(got.port, want.port) << context;
    EXPECT_EQ(got.id, want.id) << context;
    EXPECT_EQ(got.tcpPort, want.tcpPort) << context;
    EXPECT_EQ(got.ask, want.ask) << context;
    EXPECT_DOUBLE_EQ(got.timeout, want.timeout) << context;
    EXPECT_DOUBLE_EQ(got.tcpTimeout, want.tcpTimeout) << context;
    EXPECT_EQ(got.server, want.server) << context;
    EXPECT_EQ(got.panelFile, want.panelFile) << context;
}

// Records every popup and answers generic popups from a script.
struct PopupScript {
    // The request is kept whole, and its title, text and first two button labels are also copied
    // into strings so they can be checked after the call; a null pointer is stored as "".
    std::vector<PopupRequest> asked;
    std::vector<std::string> titles, texts, buttons1, buttons2;
    // The button number handed back to generic popups; a test sets it before the question is
    // asked.
    int answer = 1;
} g_popups;

// Records every popup of any kind, but only POPUP_GENERIC gets the scripted answer; every other
// kind gets 0.
int ScriptedPopup(const PopupRequest& r, char*, int) {
    g_popups.asked.push_back(r);
    g_popups.titles.push_back(r.title ? r.title : "");
    g_popups.texts.push_back(r.text ? r.text : "");
    g_popups.buttons1.push_back(r.buttons[0] ? r.buttons[0] : "");
    g_popups.buttons2.push_back(r.buttons[1] ? r.buttons[1] : "");
    return r.kind == POPUP_GENERIC ? g_popups.answer : 0;
}

class LinkConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.mkdir("C:\\");
        g_popups = PopupScript{};
        previous_ = SetPopupHandler(ScriptedPopup);
    }
    void TearDown() override { SetPopupHandler(previous_); }
    // Written as the host file "orlix.kfg": the name matches without regard to case.
    void WriteConfig(const std::string& text) { WriteFile(prefix_ + "/c/orlix.kfg", text); }

    // machine_ must be declared before prefix_, because members are built in declaration order and
    // prefix_ is initialised from machine_.path().
    TempPrefix machine_;
    std::string prefix_ = machine_.path().string();
    PopupHandler previous_ = nullptr;
};

TEST_F(LinkConfigTest, FileContentsGiveSettings) {
    struct Case {
        std::string text;
        std::function<void(Settings&)> expect;
    };
    const std::string longServer(120, 's');
    // The loop expects defaults after each case, so every read must start again from the defaults.
    // Example: case 2 sets the port to 7, and case 3 still expects port 2. Values out of range,
    // with trailing junk, with a comma decimal or with a space after '#' are dropped. Example:
    // "#NrZlaczaRS 100" is refused and the later "1" is kept. A valid type is overridden only by a
    // later valid type. The server name keeps its first word, cut to 98 characters.
    const Case cases[] = {
        {"", [](Settings&) {}},
        {"#nrzlaczars 7\n", [](Settings& s) { s.port = 7; }},
        {"#NrZlaczaRS 0\n#NrZlaczaRS 101\n", [](Settings&) {}},
        {"#NrZlaczaRS 100\r\n#NrZlaczaRS 1\r\n", [](Settings& s) { s.port = 1; }},
        {"#NrZlaczaRS 3x\n#NrZlaczaRS\n# NrZlaczaRS 4\n #NrZlaczaRS 5\n", [](Settings&) {}},
        {"#CzasOczekiwaniaRS 0.05\n", [](Settings& s) { s.timeout = 0.05; }},
        {"#CzasOczekiwaniaRS 5\n", [](Settings& s) { s.timeout = 5.0; }},
        {"#CzasOczekiwaniaRS 0.04\n#CzasOczekiwaniaRS 5.1\n#CzasOczekiwaniaRS 0,3\n",
         [](Settings&) {}},
        {"#TCPIP_TimeOut 4.9\n", [](Settings&) {}},
        {"#tcpip_timeout 5\n", [](Settings& s) { s.tcpTimeout = 5; }},
        {"#TypLacza polaczenieprzezmodem\n", [](Settings& s) { s.type = 1; }},
        {"#TypLacza PolaczeniePrzezOrlixTCP\n", [](Settings& s) { s.type = 2; }},
        {"#TypLacza PolaczeniePrzezOrlixTCP\n#TypLacza Modem\n", [](Settings& s) { s.type = 2; }},
        {"#TypLacza PolaczeniePrzezModem\n#TypLacza POLACZENIEBEZPOSREDNIERS\n", [](Settings&) {}},
        {"#CzyPytacOPolaczenie nie\n", [](Settings& s) { s.ask = 0; }},
        {"#CzyPytacOPolaczenie NIE\n#CzyPytacOPolaczenie tak\n#CzyPytacOPolaczenie moze\n",
         [](Settings&) {}},
        {"#NrIdProg 5\n#NrIdProg 300\n", [](Settings& s) { s.id = 5; }},
        {"#NrIdProg 0\n#NrIdProg -1\n", [](Settings& s) { s.id = 0; }},
        {"#NrPortuTCP -5\n#NrPortuTCP 12x\n#NrPortuTCP 99999999999\n",
         [](Settings& s) { s.tcpPort = -5; }},
        {"#NazwaServeraOrlixTCP relay.local 99 anything\n",
         [](Settings& s) { s.server = "relay.local"; }},
        {"#NazwaServeraOrlixTCP " + longServer + "\n",
         [&](Settings& s) { s.server = longServer.substr(0, 98); }},
        {"#NazwaZbioruZGrafika C:\\Panels\\OrlixG.Uir\n#NazwaZbioruZGrafika\n",
         [](Settings& s) { s.panelFile = "C:\\Panels\\OrlixG.Uir"; }},
        // The part of a line beyond 600 characters is no line of its own.
        {std::string(650, 'x') + "#NrZlaczaRS 9\n#NrIdProg 7", [](Settings& s) { s.id = 7; }},
        {"comment\n\n#Unknown 5\n#NrZlaczaRS\t6 # COM6\n", [](Settings& s) { s.port = 6; }},
    };
    for (const Case& c : cases) {
        WriteConfig(c.text);
        EXPECT_EQ(Orlix_OdczytajZbiorKonfig(), 0) << c.text;
        Settings want;
        c.expect(want);
        ExpectSettings(want, c.text.substr(0, 80));
    }
    // Reading the file alone never asks the user anything.
    EXPECT_TRUE(g_popups.asked.empty());
}

// The file is read once with a port of 7, then deleted. The second read must return -1 and must
// also undo the earlier port, giving plain defaults.
TEST_F(LinkConfigTest, MissingFileGivesDefaultsAndThePanelPathOnP) {
    WriteConfig("#NrZlaczaRS 7\n#NazwaZbioruZGrafika x.uir\n");
    ASSERT_EQ(Orlix_OdczytajZbiorKonfig(), 0);
    fs::remove(prefix_ + "/c/orlix.kfg");
    EXPECT_EQ(Orlix_OdczytajZbiorKonfig(), -1);
    ExpectSettings(Settings{}, "no file");

    // The full start-up read asks its question exactly once even without a file, and moves the
    // panel path onto P:.
    g_popups.answer = 1;
    Orlix_OdczytajKonfiguracjeOrlix();
    Settings want;
    want.panelFile = "P:\\Orlix\\SoftWare\\LWCVI\\OrlixG.UIR";
    ExpectSettings(want, "no file, asked");
    ASSERT_EQ(g_popups.asked.size(), 1u);
}

TEST_F(LinkConfigTest, QuestionAsksWithItsTextsAndMapsTheAnswer) {
    WriteConfig("#TypLacza PolaczeniePrzezModem\n");
    struct Case {
        int answer, type;
    };
    // Each pair is {answer, type}. Only answer 2 gives type 2; answers 1, -1, 0 and 3 all give 0.
    // This overrides the modem type of 1 that the file gives.
    const Case cases[] = {{2, 2}, {1, 0}, {-1, 0}, {0, 0}, {3, 0}};
    for (const Case& c : cases) {
        g_popups = PopupScript{};
        g_popups.answer = c.answer;
        Orlix_OdczytajKonfiguracjeOrlix();
        EXPECT_EQ(TypLacza, c.type) << "answer " << c.answer;
        ASSERT_EQ(g_popups.asked.size(), 1u);
    }
    // g_popups is reset on every pass, so the request checked here is the one from the last case,
    // the answer 3.
    const PopupRequest& r = g_popups.asked[0];
    EXPECT_EQ(r.kind, POPUP_GENERIC);
    EXPECT_EQ(g_popups.titles[0], "Wybierz typ połączenia.");
    EXPECT_EQ(g_popups.texts[0], "Sposób realizacji sieci Orlix.");
    EXPECT_EQ(g_popups.buttons1[0], "bezpośrednie połączenia przez RS");
    EXPECT_EQ(g_popups.buttons2[0], "poprzez sieć TCP i server TCPOrlix");
    EXPECT_TRUE(r.buttons[2] == nullptr || r.buttons[2][0] == '\0');
    EXPECT_EQ(r.enterButton, 1);
    EXPECT_NE(r.escapeButton, 1);
    EXPECT_NE(r.escapeButton, 2);
    // With a file present, the question leaves the panel path at its default, unlike the P: path
    // of the missing-file case.
    EXPECT_EQ(std::string(NazwaZbioruZGrafika), "\\Orlix\\SoftWare\\LWCVI\\OrlixG.Uir");
}

TEST_F(LinkConfigTest, SwitchedOffQuestionLeavesTheTypeFromTheFile) {
    // With "#CzyPytacOPolaczenie nie" no popup appears, and the type read from the file stands
    // even though the scripted answer would pick 2.
    WriteConfig("#TypLacza PolaczeniePrzezModem\n#CzyPytacOPolaczenie nie\n");
    g_popups.answer = 2;
    Orlix_OdczytajKonfiguracjeOrlix();
    EXPECT_EQ(TypLacza, ORLIX_LINK_MODEM);
    EXPECT_TRUE(g_popups.asked.empty());
}

} // namespace
