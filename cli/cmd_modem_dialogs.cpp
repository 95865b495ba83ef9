// modem dialog config | modem dialog connect: the modem's dialogs on a display, on the
// modem's port as the other modem commands find it (orlix-dialogs only).

#include "cli/commands.h"

#include "orlix/link/result.h"
#include "orlix/modem/modem_dialogs.h"
#include "platform/notice.h"
#include "platform/userint.h"

#include <cstdlib>
#include <iostream>

namespace {

// The dialogs wait for a user: without a display there is nobody to close them. Told once,
// before the link is opened.
bool HasDisplay(void) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << "orlix: modem dialog: needs a display (DISPLAY or WAYLAND_DISPLAY)\n";
        return false;
    }
    return true;
}

bool StartEngine(void) {
    if (!HasDisplay()) return false;
    static char program[] = "orlix";
    static char* argv[] = {program, nullptr};
    if (InitCVIRTE(1, argv) != 1) {
        std::cerr << "orlix: modem dialog: the user interface does not start\n";
        return false;
    }
    SetPopupHandler(nullptr);
    ConnectNoticesToPopups(); // the dial's answer as a popup
    return true;
}

int ConfigDialog(int port) {
    return StartEngine() ? Orlix_KonfiguracjaModemu(port) : ORLIX_BAD_ARGUMENT;
}

int ConnectDialog(int port) {
    return StartEngine() ? Orlix_PolaczModem(port) : ORLIX_BAD_ARGUMENT;
}

void Dialog(CLI::App* dialog, const char* name, const char* help, int& exitCode,
            int (*fn)(int port)) {
    auto* c = dialog->add_subcommand(name, help);
    c->callback([&exitCode, c, fn] {
        exitCode = HasDisplay() ? RunOnModem(c, fn) : static_cast<int>(ORLIX_BAD_ARGUMENT);
    });
}

} // namespace

void AddModemDialogCommands(CLI::App* modem, int& exitCode) {
    auto* dialog = modem->add_subcommand("dialog", kModemDialogHelp);
    dialog->require_subcommand(1);
    Dialog(dialog, "config", "The modem configuration dialog", exitCode, ConfigDialog);
    Dialog(dialog, "connect", "The connect dialog: dial, then the modem stays connected", exitCode,
           ConnectDialog);
}
