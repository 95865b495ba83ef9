// Popups go through one replaceable handler; the default one shows modal Qt dialogs.
#include "platform/notice.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ui_internal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstring>

namespace {

// Shows a modal box with a single OK button and returns 0 however it is closed.
int showMessage(const PopupRequest& r) {
    QMessageBox box(QMessageBox::NoIcon, ui::fromUtf8(r.title), ui::fromUtf8(r.text),
                    QMessageBox::Ok);
    box.exec();
    return 0;
}

// A message box that the Escape key and the window's close button end without any
// button, so that the popup answers its escape answer even when that is no button
// (QMessageBox alone ignores both when it has several buttons and none for Escape).
class EscapableBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Cancel))
            reject();
        else
            QMessageBox::keyPressEvent(e);
    }
    // Passes the close to QDialog directly, skipping QMessageBox's own handling of it.
    void closeEvent(QCloseEvent* e) override { QDialog::closeEvent(e); }
};

} // namespace

int ui::showGenericDialog(const PopupRequest& r) {
    EscapableBox box(QMessageBox::NoIcon, ui::fromUtf8(r.title), ui::fromUtf8(r.text));
    // Null or empty button texts get no button, and the answers keep their slot numbers: with Yes,
    // an empty text and No, clicking No answers 3.
    QPushButton* buttons[3] = {};
    for (int i = 0; i < 3; ++i)
        if (r.buttons[i] && *r.buttons[i])
            buttons[i] = box.addButton(ui::fromUtf8(r.buttons[i]), QMessageBox::AcceptRole);
    // An enter button outside 1 to 3, or one naming an empty slot, leaves the box without a
    // default button.
    if (r.enterButton >= 1 && r.enterButton <= 3 && buttons[r.enterButton - 1])
        box.setDefaultButton(buttons[r.enterButton - 1]);
    box.exec();
    for (int i = 0; i < 3; ++i)
        if (buttons[i] && box.clickedButton() == buttons[i]) return i + 1;
    return r.escapeButton; // closed by Escape or by the window's close button
}

namespace {

int showPrompt(const PopupRequest& r, char* answer, int answerSize) {
    QInputDialog dlg;
    dlg.setWindowTitle(ui::fromUtf8(r.title));
    dlg.setLabelText(ui::fromUtf8(r.text));
    dlg.setInputMode(QInputDialog::TextInput);
    // Limits typing to answerSize - 1 characters, which leaves room for the NUL; if no line edit
    // is found, no limit is set.
    if (QLineEdit* edit = dlg.findChild<QLineEdit*>()) edit->setMaxLength(answerSize - 1);
    // Cancel answers -1, and OK answers 0 with the text copied into answer.
    if (dlg.exec() != QDialog::Accepted) return -1;
    ui::copyOut(dlg.textValue(), answer, answerSize);
    return 0;
}

int showFileDialog(const PopupRequest& r, char* answer, int answerSize) {
    // Types separated by semicolons become one filter separated by spaces: *.txt;*.csv gives *.txt
    // *.csv.
    const QString types = ui::fromUtf8(r.buttons[0]).split(QLatin1Char(';')).join(QLatin1Char(' '));
    const QString path =
        QFileDialog::getSaveFileName(nullptr, ui::fromUtf8(r.title), ui::fromUtf8(r.text), types);
    // A cancelled dialog gives an empty path and answers 0; a path that does not fit the buffer
    // answers UIE_TOO_SMALL, and a copied one answers 1.
    if (path.isEmpty()) return 0;
    return ui::copyOut(path, answer, answerSize) == 0 ? 1 : UIE_TOO_SMALL;
}

// On a platform without a screen (offscreen, minimal) nobody could answer a dialog: the
// popup is written to standard error and answered as by the Escape key.
bool NoScreen() {
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

int realDialog(const PopupRequest& r, char* answer, int answerSize) {
    // The answers match those of a cancelled dialog of each kind: the escape answer for a generic
    // popup, -1 for a prompt and 0 for the rest.
    if (!ui::started() || NoScreen()) {
        std::fprintf(stderr, "%s: %s\n", r.title ? r.title : "", r.text ? r.text : "");
        if (r.kind == POPUP_GENERIC) return r.escapeButton;
        return r.kind == POPUP_PROMPT ? -1 : 0;
    }
    switch (r.kind) {
    case POPUP_GENERIC:
        return ui::showGenericDialog(r);
    case POPUP_PROMPT:
        return showPrompt(r, answer, answerSize);
    case POPUP_FILE:
        return showFileDialog(r, answer, answerSize);
    default:
        return showMessage(r);
    }
}

PopupHandler g_handler = realDialog;

// Null title and text become empty strings, so a handler can read them without checking; all other
// fields start at zero.
PopupRequest request(int kind, const char* title, const char* text) {
    PopupRequest r{};
    r.kind = kind;
    r.title = title ? title : "";
    r.text = text ? text : "";
    return r;
}

} // namespace

PopupHandler SetPopupHandler(PopupHandler handler) {
    // The default handler is reported as null, and a null handler restores it, so passing the
    // returned value back restores the handler that came before.
    PopupHandler old = g_handler == realDialog ? nullptr : g_handler;
    g_handler = handler ? handler : realDialog;
    return old;
}

int MessagePopup(const char* title, const char* message) {
    const PopupRequest r = request(POPUP_MESSAGE, title, message);
    return g_handler(r, nullptr, 0);
}

int GenericMessagePopup(const char* title, const char* message, const char* button1,
                        const char* button2, const char* button3, int enterButton,
                        int escapeButton) {
    PopupRequest r = request(POPUP_GENERIC, title, message);
    r.buttons[0] = button1;
    r.buttons[1] = button2;
    r.buttons[2] = button3;
    r.enterButton = enterButton;
    r.escapeButton = escapeButton;
    return g_handler(r, nullptr, 0);
}

int PromptPopup(const char* title, const char* prompt, char* answer, int maxLength) {
    if (!answer || maxLength < 0) return UIE_BAD_INDEX;
    const PopupRequest r = request(POPUP_PROMPT, title, prompt);
    // The answer buffer holds maxLength characters and the NUL.
    answer[0] = '\0';
    // The handler gets maxLength + 1 bytes, and answer[maxLength] is set to NUL afterwards
    // whatever the handler wrote: with maxLength 10, the handler sees 11 bytes and answer[10] ends
    // up 0.
    const int rc = g_handler(r, answer, maxLength + 1);
    answer[maxLength] = '\0';
    return rc;
}

int FileSelectPopup(const char* defaultDirectory, const char* defaultFileName,
                    const char* fileTypes, const char* title, char* pathName, int size) {
    if (!pathName || size <= 0) return UIE_TOO_SMALL;
    // Without a default directory the proposed path is the bare file name; otherwise it is the
    // host path, a slash and the name.
    QString dir =
        defaultDirectory && *defaultDirectory ? ui::hostPath(defaultDirectory) : QString();
    const QString proposed = dir.isEmpty() ? ui::fromUtf8(defaultFileName)
                                           : dir + QLatin1Char('/') + ui::fromUtf8(defaultFileName);
    // text lives until the function returns, so the request's pointer into it stays valid while
    // the handler runs.
    const QByteArray text = proposed.toUtf8();
    PopupRequest r = request(POPUP_FILE, title, text.constData());
    r.buttons[0] = fileTypes ? fileTypes : "";
    pathName[0] = '\0';
    const int rc = g_handler(r, pathName, size);
    pathName[size - 1] = '\0';
    // The result is 1 only when the handler answered above zero and wrote a path; a negative
    // answer is passed on, and anything else gives 0.
    return rc > 0 && pathName[0] ? 1 : (rc < 0 ? rc : 0);
}

namespace {

void MessageAsPopup(const char* title, const char* text) {
    MessagePopup(title, text);
}

int QuestionAsPopup(const NoticeQuestion& q) {
    return GenericMessagePopup(q.title, q.text, q.buttons[0], q.buttons[1], q.buttons[2],
                               q.enterAnswer, q.escapeAnswer);
}

} // namespace

// Notices then go through whatever handler SetPopupHandler installed, as message popups and
// generic popups.
void ConnectNoticesToPopups(void) {
    SetNoticeHooks({MessageAsPopup, QuestionAsPopup});
}
