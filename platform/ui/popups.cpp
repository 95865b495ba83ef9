// Popups go through one replaceable handler; the default one shows modal Qt dialogs.
#include "platform/ui/ui_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstring>

namespace {

int showMessage(const PopupRequest& r) {
    QMessageBox box(QMessageBox::NoIcon, ui::fromUtf8(r.title), ui::fromUtf8(r.text),
                    QMessageBox::Ok);
    box.exec();
    return 0;
}

int showGeneric(const PopupRequest& r) {
    QMessageBox box(QMessageBox::NoIcon, ui::fromUtf8(r.title), ui::fromUtf8(r.text));
    QPushButton* buttons[3] = {};
    for (int i = 0; i < 3; ++i)
        if (r.buttons[i] && *r.buttons[i])
            buttons[i] = box.addButton(ui::fromUtf8(r.buttons[i]), QMessageBox::AcceptRole);
    if (r.enterButton >= 1 && r.enterButton <= 3 && buttons[r.enterButton - 1])
        box.setDefaultButton(buttons[r.enterButton - 1]);
    if (r.escapeButton >= 1 && r.escapeButton <= 3 && buttons[r.escapeButton - 1])
        box.setEscapeButton(buttons[r.escapeButton - 1]);
    box.exec();
    for (int i = 0; i < 3; ++i)
        if (buttons[i] && box.clickedButton() == buttons[i]) return i + 1;
    return r.escapeButton; // closed by Escape or by the window's close button
}

int showPrompt(const PopupRequest& r, char* answer, int answerSize) {
    QInputDialog dlg;
    dlg.setWindowTitle(ui::fromUtf8(r.title));
    dlg.setLabelText(ui::fromUtf8(r.text));
    dlg.setInputMode(QInputDialog::TextInput);
    if (QLineEdit* edit = dlg.findChild<QLineEdit*>()) edit->setMaxLength(answerSize - 1);
    if (dlg.exec() != QDialog::Accepted) return -1;
    ui::copyOut(dlg.textValue(), answer, answerSize);
    return 0;
}

// On a platform without a screen (offscreen, minimal) nobody could answer a dialog: the
// popup is written to standard error and answered as by the Escape key.
bool NoScreen() {
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

int realDialog(const PopupRequest& r, char* answer, int answerSize) {
    if (!ui::started() || NoScreen()) {
        std::fprintf(stderr, "%s: %s\n", r.title ? r.title : "", r.text ? r.text : "");
        return r.kind == POPUP_GENERIC ? r.escapeButton : (r.kind == POPUP_PROMPT ? -1 : 0);
    }
    switch (r.kind) {
    case POPUP_GENERIC:
        return showGeneric(r);
    case POPUP_PROMPT:
        return showPrompt(r, answer, answerSize);
    default:
        return showMessage(r);
    }
}

PopupHandler g_handler = realDialog;

PopupRequest request(int kind, const char* title, const char* text) {
    PopupRequest r{};
    r.kind = kind;
    r.title = title ? title : "";
    r.text = text ? text : "";
    return r;
}

} // namespace

PopupHandler SetPopupHandler(PopupHandler handler) {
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
    const int rc = g_handler(r, answer, maxLength + 1);
    answer[maxLength] = '\0';
    return rc;
}
