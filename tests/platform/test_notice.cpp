// Library notices: the default hooks, the connection to the popups, and the real
// question dialog answering Escape and its close button.
#include "platform/notice.h"
#include "platform/ui/dialogs.h"
#include "platform/userint.h"
#include "support/ui_engine.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These record each popup that ScriptedPopup receives, as the request and as "title|text". SetUp
// clears them before each test.
std::vector<PopupRequest> g_requests;
std::vector<std::string> g_texts;

// Popup handler for the tests: it answers 3 to a generic popup and 0 to any other kind, so a
// returned 3 shows that the answer came through a popup.
int ScriptedPopup(const PopupRequest& r, char*, int) {
    g_requests.push_back(r);
    g_texts.push_back(std::string(r.title) + "|" + r.text);
    return r.kind == POPUP_GENERIC ? 3 : 0;
}

// SetUp clears the records, installs null notice hooks and installs ScriptedPopup as the popup
// handler, keeping what each setter returned. TearDown puts both back, so no test leaks hooks into
// the next one.
class Notices : public ::testing::Test {
  protected:
    void SetUp() override {
        g_requests.clear();
        g_texts.clear();
        previousHooks_ = SetNoticeHooks({nullptr, nullptr});
        previousHandler_ = SetPopupHandler(ScriptedPopup);
    }
    void TearDown() override {
        SetNoticeHooks(previousHooks_);
        SetPopupHandler(previousHandler_);
    }
    NoticeHooks previousHooks_{};
    PopupHandler previousHandler_ = nullptr;
};

TEST_F(Notices, WithoutHooksMessagesGoToStderrAndQuestionsGetTheirEscapeAnswer) {
    ::testing::internal::CaptureStderr();
    ReportMessage("Wystapił błąd.", "Brak połączenia ze serverem Orlix.");
    // The arguments are title, text, three button labels (the third is null), the enter button (1)
    // and the escape answer (-1).
    int answer = AskQuestion("Link", "Which link?", "Serial", "TCP", nullptr, 1, -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Wystapił błąd.: Brak połączenia ze serverem Orlix.\nLink: Which link?\n");
    // With null hooks, both calls write "title: text" lines to stderr, and the question returns
    // its escape answer without showing any popup.
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(g_requests.empty()); // no popup
}

TEST_F(Notices, ConnectedToPopupsTheyBecomeMessageAndGenericPopups) {
    ConnectNoticesToPopups();
    ReportMessage("Wystąpił błąd.", "Nie umiem odczytać zbioru danych wejściowych.");
    // 3 is ScriptedPopup's reply, so the question went through the generic popup. The empty third
    // label adds no button.
    EXPECT_EQ(AskQuestion("Link", "Which link?", "Serial", "TCP", "", 1, -1), 3);
    ASSERT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[0].kind, POPUP_MESSAGE);
    EXPECT_EQ(g_texts[0], "Wystąpił błąd.|Nie umiem odczytać zbioru danych wejściowych.");
    const PopupRequest& q = g_requests[1];
    EXPECT_EQ(q.kind, POPUP_GENERIC);
    EXPECT_EQ(g_texts[1], "Link|Which link?");
    EXPECT_STREQ(q.buttons[0], "Serial");
    EXPECT_STREQ(q.buttons[1], "TCP");
    EXPECT_EQ(q.enterButton, 1);
    EXPECT_EQ(q.escapeButton, -1);

    // Installing null hooks hands back the connected ones, which must differ from the stderr
    // defaults. TearDown restores the hooks afterwards.
    NoticeHooks connected = SetNoticeHooks({nullptr, nullptr});
    EXPECT_NE(connected.message, StderrNoticeHooks().message);
}

// ---- the real dialog, offscreen -----------------------------------------------------------

enum class UserAction { EscapeKey, CloseButton, EnterKey };

// escapeAnswer goes into the request's escapeButton; expected is what showGenericDialog must
// return.
struct DialogCase {
    const char* name;
    UserAction action;
    int escapeAnswer;
    int expected;
};

// PrintTo lets gtest name a failing case by its name field.
void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

class QuestionDialog : public ::testing::TestWithParam<DialogCase> {
  protected:
    // The UI engine is started once for the whole suite.
    static void SetUpTestSuite() { ASSERT_EQ(StartUiEngine(), 1); }
};

// Does what the user does as soon as the box is shown; a watchdog presses the first
// button if the box is still open after a bound, so a box that ignores the user fails
// the test instead of hanging it.
TEST_P(QuestionDialog, AnswersAsTheUserClosesIt) {
    const DialogCase& c = GetParam();
    PopupRequest r{};
    r.kind = POPUP_GENERIC;
    r.title = "Wybierz typ połączenia.";
    r.text = "Sposób realizacji sieci Orlix.";
    r.buttons[0] = "bezpośrednie połączenia przez RS";
    r.buttons[1] = "poprzez sieć TCP i server TCPOrlix";
    r.enterButton = 1;
    r.escapeButton = c.escapeAnswer;

    // With an interval of 0, the timer also fires during the dialog's own modal loop. It acts only
    // once a visible QMessageBox is the active modal widget.
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        if (c.action == UserAction::EscapeKey) QTest::keyClick(box, Qt::Key_Escape);
        if (c.action == UserAction::EnterKey) QTest::keyClick(box, Qt::Key_Return);
        // close() closes the box the way its title-bar button does.
        if (c.action == UserAction::CloseButton) box->close();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(10000);
    // If the box is still open after 10 s, this clicks its first button, which ends
    // showGenericDialog.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->buttons().front()->click();
    });
    user.start();
    watchdog.start();
    EXPECT_EQ(ui::showGenericDialog(r), c.expected);
    // A watchdog that is still active never fired, so it was the user's action that closed the
    // box.
    EXPECT_TRUE(watchdog.isActive()) << "the box ignored the user";
}

// Escape or closing with no escape button (-1) gives -1, Escape with escape button 2 gives 2, and
// Enter with enter button 1 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Offscreen, QuestionDialog,
    ::testing::Values(DialogCase{"EscapeWithNoEscapeButton", UserAction::EscapeKey, -1, -1},
                      DialogCase{"CloseWithNoEscapeButton", UserAction::CloseButton, -1, -1},
                      DialogCase{"EscapeOnTheSecondButton", UserAction::EscapeKey, 2, 2},
                      DialogCase{"EnterOnTheFirstButton", UserAction::EnterKey, -1, 1}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
