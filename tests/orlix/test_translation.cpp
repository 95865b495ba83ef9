// The library's dialogs in English and in their original texts: the panel texts come
// translated from the panel loader, the texts the code puts on a panel or in a popup from
// the code, and without the translation everything is exactly as written. Which language
// the environment asks for is a table of its variables.
#include "orlix/link/config.h"
#include "orlix/modem/modem_dialogs.h"
#include "orlix/services/dialogs.h"
#include "platform/translation.h"
#include "test_modem_peer.h"
#include "test_modem_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// One row of expected texts per language. english is the value passed to UseEnglishTexts and
// expected back from it; the other fields are what the panels and popups must show in that
// language.
struct Texts {
    const char* language;
    int english;
    const char* configTitle;
    const char* numbersGroup;
    const char* close;
    const char* automatic;
    const char* noNumber;
    const char* notAvailable;
    ShownMessage testFailed;
    const char* connectorTitle;
    const char* unavailable;
    ShownMessage chooseSomething;
};

// Makes gtest print a row by its language name instead of by its bytes.
void PrintTo(const Texts& t, std::ostream* os) {
    *os << t.language;
}

// The English row passes 1, so the translation is in force. The "300 bps" entry is checked outside
// the rows because it reads the same in both languages.
const Texts kEnglish{"English",
                     1,
                     "Modem configuration",
                     "Telephone numbers in the modem's memory",
                     "Close",
                     "automatic",
                     "no number",
                     "not available",
                     {"An error occurred.", "The test command failed."},
                     "Connector selection",
                     "unavailable",
                     {"message", "you must choose something"}};
// The original row passes 0, under which every text must match exactly what the code writes.
const Texts kOriginal{"Original",
                      0,
                      "Konfiguracja modemu",
                      "Numery telefonów w pamięci modemu",
                      "Zamknij",
                      "automatycznie",
                      "brak numeru",
                      "nie dostępny",
                      {"Wystąpił błąd.", "Rozkaz testowania wykonany niepoprawnie."},
                      "Wybór złącza",
                      "niedostępny",
                      {"wiadomość", "musisz coś wybrać"}};

// Object names of the two panels' top-level windows; Title and Shown look the panels up by these
// names.
const char kConfig[] = "ORLIX_MODEM_CONFIG";
const char kConnector[] = "ORLIX_CONNECTOR";

// Returns the title of the first visible top-level window with the panel's name, or "?" so that a
// missing panel fails the comparison instead of crashing.
std::string Title(const char* panel) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QLatin1String(panel))
            return top->windowTitle().toStdString();
    return "?";
}

// Shown gives null when the control is not shown, and "?" then makes the check fail with a
// readable value.
std::string LabelText(const char* panel, const char* control) {
    auto* l = Shown<QLabel>(panel, control);
    return l ? l->text().toStdString() : "?";
}

// The language of the row is in force for the test, the original texts after it; the
// translation file lies beside the test program, as beside every program.
class Language : public ::testing::TestWithParam<Texts> {
  protected:
    void SetUp() override {
        // getcwd returns its buffer on success, so comparing with cwd_ also fails on a null
        // return.
        ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0); // the panel state files land here
        // UseEnglishTexts returns the setting that is now in force, and it must equal the row's
        // value before any panel is opened.
        ASSERT_EQ(UseEnglishTexts(GetParam().english), GetParam().english);
    }
    void TearDown() override {
        // The original texts are restored before leaving the directory, so the next test starts in
        // the original language and in the first working directory.
        UseEnglishTexts(0);
        ASSERT_EQ(chdir(cwd_), 0);
    }
    RecordedUi ui_;
    TempDir dir_;
    // Holds the directory to return to; getcwd fails rather than overflow if the path is longer
    // than 4096 bytes.
    char cwd_[4096];
};

class ModemLanguage : public Language {
  protected:
    void SetUp() override {
        // The base SetUp runs first, so the language is chosen before the modem panel opens. The
        // link's flag and the scripted peer's echo are both cleared so that the two sides agree.
        Language::SetUp();
        ASSERT_EQ(modem_.openResult(), 0);
        Orlix_Modem_CzasOczekiwania = 0.7;
        Orlix_Modem_JestEcho = 0;
        hayes_->echo = false;
        modem_.script([h = hayes_](const std::string& c) {
            // rfind at position 0 is a prefix test. Any command starting with ATI3 gets an empty
            // answer, so the product label must show the row's not-available text. All other
            // commands go to the scripted modem.
            return c.rfind("ATI3", 0) == 0 ? Answer{} : (*h)(c); // no product text
        });
    }
    ModemPeer modem_;
    // Shared with the script lambda, which holds its own copy of the pointer, so later changes to
    // rejected reach the script.
    std::shared_ptr<ScriptedHayes> hayes_ = std::make_shared<ScriptedHayes>();
};

TEST_P(ModemLanguage, ConfigurationDialogShowsTheLanguageInForce) {
    const Texts& t = GetParam();
    // The first step checks every text, then makes the modem reject AT&T and presses Test. The
    // second step waits for the resulting failure message and closes the panel.
    DialogUser user(
        {{"opened", [] { return Shown<QWidget>(kConfig, "MCFG_CLOSE"); },
          [&] {
              EXPECT_EQ(Title(kConfig), t.configTitle);
              EXPECT_EQ(Shown<QGroupBox>(kConfig, "mcfgNumbersGroup")->title().toStdString(),
                        t.numbersGroup);
              EXPECT_EQ(Shown<QPushButton>(kConfig, "MCFG_CLOSE")->text().toStdString(), t.close);
              auto* speeds = Shown<QComboBox>(kConfig, "MCFG_MAX_SPEED");
              EXPECT_EQ(speeds->itemText(0).toStdString(), t.automatic);
              EXPECT_EQ(speeds->itemText(1).toStdString(), "300 bps");
              EXPECT_EQ(Shown<QListWidget>(kConfig, "MCFG_NUMBERS")->item(0)->text().toStdString(),
                        t.noNumber);
              EXPECT_EQ(LabelText(kConfig, "MCFG_PRODUCT"), t.notAvailable);
              modem_.whileIdle([this] { hayes_->rejected = {"AT&T"}; });
              Press(kConfig, "MCFG_TEST");
          }},
         {"the failure", [] { return !Messages().empty(); }, [] { Press(kConfig, "MCFG_CLOSE"); }}},
        [] { Press(kConfig, "MCFG_CLOSE"); });
    // Runs until the panel is closed. done() then shows that both steps ran, and exactly one
    // message, in the row's language, must have been shown.
    EXPECT_EQ(Orlix_KonfiguracjaModemu(1), 0);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(Messages(), std::vector<ShownMessage>{t.testFailed});
}

class ConnectorLanguage : public Language {
  protected:
    void SetUp() override {
        Language::SetUp();
        // Every ORLIX_COM1 to ORLIX_COM4 names a path in the temporary directory that the test
        // never creates. The first and last connectors must then show the row's unavailable text.
        for (int k = 1; k <= 4; ++k)
            setenv(("ORLIX_COM" + std::to_string(k)).c_str(), dir_.file("none").c_str(), 1);
        NrZlaczaRS = 2;
    }
    void TearDown() override {
        for (int k = 1; k <= 4; ++k)
            unsetenv(("ORLIX_COM" + std::to_string(k)).c_str());
        Language::TearDown();
    }
};

TEST_P(ConnectorLanguage, ConnectorDialogShowsTheLanguageInForce) {
    const Texts& t = GetParam();
    DialogUser user({{"opened", [] { return Shown<QWidget>(kConnector, "CONN_OK"); },
                      [&] {
                          EXPECT_EQ(Title(kConnector), t.connectorTitle);
                          for (const char* state : {"CONN_STATE1", "CONN_STATE4"})
                              EXPECT_EQ(LabelText(kConnector, state), t.unavailable);
                          Press(kConnector, "CONN_OK");
                      }},
                     {"the message", [] { return !Messages().empty(); },
                      [] { Press(kConnector, "CONN_CANCEL"); }}},
                    [] { Press(kConnector, "CONN_CANCEL"); });
    // Pressing OK in this state brings up the message, and the second step then cancels; the call
    // must return 4.
    EXPECT_EQ(Orlix_WybNrZl(), 4);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(Messages(), std::vector<ShownMessage>{t.chooseSomething});
}

// Uses the row's language as the suffix of the test name.
std::string RowName(const ::testing::TestParamInfo<Texts>& info) {
    return info.param.language;
}

INSTANTIATE_TEST_SUITE_P(Texts, ModemLanguage, ::testing::Values(kEnglish, kOriginal), RowName);
INSTANTIATE_TEST_SUITE_P(Texts, ConnectorLanguage, ::testing::Values(kEnglish, kOriginal), RowName);

// The environment's choice: KTR218USER_LANG first, then the messages locale as the C
// library takes it (LC_ALL, LC_MESSAGES, LANG).
struct Environment {
    const char* name;
    const char* forced;
    const char* all;
    const char* messages;
    const char* lang;
    // The value EnglishTextsWanted must return with these variables.
    int english;
};

void PrintTo(const Environment& e, std::ostream* os) {
    *os << e.name;
}

class EnvironmentLanguage : public ::testing::TestWithParam<Environment> {};

TEST_P(EnvironmentLanguage, ChoosesTheTexts) {
    const Environment& e = GetParam();
    ScopedEnv forced("KTR218USER_LANG", e.forced), all("LC_ALL", e.all),
        messages("LC_MESSAGES", e.messages), lang("LANG", e.lang);
    EXPECT_EQ(EnglishTextsWanted(), e.english);
}

// Worked cases: in ForcedOtherValue, KTR218USER_LANG=de is taken first and is not English, so the
// result is 0 even though LC_ALL is English. In AllOverMessages, LC_ALL=C outranks en_GB in both
// LC_MESSAGES and LANG, giving 0.
INSTANTIATE_TEST_SUITE_P(
    Variables, EnvironmentLanguage,
    ::testing::Values(Environment{"ForcedEnglish", "en", nullptr, nullptr, "pl_PL.UTF-8", 1},
                      Environment{"ForcedOriginal", "pl", nullptr, nullptr, "en_GB.UTF-8", 0},
                      Environment{"ForcedOtherValue", "de", "en_US.UTF-8", nullptr, nullptr, 0},
                      Environment{"LangEnglish", nullptr, nullptr, nullptr, "en_US.UTF-8", 1},
                      Environment{"LangPolish", nullptr, nullptr, nullptr, "pl_PL.UTF-8", 0},
                      Environment{"MessagesBeforeLang", nullptr, nullptr, "en_GB", "pl_PL", 1},
                      Environment{"MessagesPolishOverLang", nullptr, nullptr, "pl_PL", "en_US", 0},
                      Environment{"AllOverMessages", nullptr, "C", "en_GB", "en_GB", 0},
                      Environment{"NotAnEnglishName", nullptr, nullptr, nullptr, "eng_XX", 0}),
    [](const ::testing::TestParamInfo<Environment>& info) { return info.param.name; });

} // namespace
