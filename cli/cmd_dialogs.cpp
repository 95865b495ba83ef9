// dialog io-editor ADDR | dialog address | dialog connector: the library's dialogs on a
// display. The connector dialog prints the chosen connector (COMn) and sets no link.

#include "cli/commands.h"

#include "orlix/link/config.h"
#include "orlix/link/result.h"
#include "orlix/services/dialogs.h"
#include "platform/userint.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

int g_address = 0;

// The dialogs wait for a user: without a display there is nobody to close them. Told once,
// before the link is opened.
bool HasDisplay(const char* name) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::cerr << "orlix: dialog " << name << ": needs a display (DISPLAY or WAYLAND_DISPLAY)\n";
        return false;
    }
    return true;
}

bool StartEngine(const char* name) {
    if (!HasDisplay(name)) return false;
    static char program[] = "orlix";
    static char* argv[] = {program, nullptr};
    if (InitCVIRTE(1, argv) != 1) {
        std::cerr << "orlix: dialog " << name << ": the user interface does not start\n";
        return false;
    }
    SetPopupHandler(nullptr); // the dialogs' own messages are real popups
    return true;
}

int IoEditor(void) {
    if (!StartEngine("io-editor")) return ORLIX_BAD_ARGUMENT;
    return Orlix_EdytorWeWy(static_cast<unsigned char>(g_address));
}

int Address(void) {
    if (!StartEngine("address")) return ORLIX_BAD_ARGUMENT;
    return Orlix_NadNrId();
}

} // namespace

void AddDialogCommands(CLI::App& app, int& exitCode) {
    auto* dialog = app.add_subcommand("dialog", kDialogHelp);
    dialog->require_subcommand(1);
    auto* io = dialog->add_subcommand("io-editor", "Read and write up to ten I/O cells of ADDR");
    io->add_option("ADDR", g_address, "Instrument address 0..255")
        ->required()
        ->check(CLI::Range(0, 255));
    io->callback([&exitCode] {
        exitCode = HasDisplay("io-editor") ? RunOnLink("dialog io-editor", IoEditor)
                                           : static_cast<int>(ORLIX_BAD_ARGUMENT);
    });
    dialog->add_subcommand("address", "Read an instrument's address and give it a new one")
        ->callback([&exitCode] {
            exitCode = HasDisplay("address") ? RunOnLink("dialog address", Address)
                                             : static_cast<int>(ORLIX_BAD_ARGUMENT);
        });
    dialog->add_subcommand("connector", "Choose the serial connector COM1..COM4")
        ->callback([&exitCode] {
            exitCode = ORLIX_BAD_ARGUMENT;
            if (!StartEngine("connector")) return;
            Orlix_OdczytajZbiorKonfig(); // the panel file's path and the connector in use
            exitCode = Orlix_WybNrZl();
            if (exitCode == 0) std::printf("COM%d\n", NrZlaczaRS);
        });
}
