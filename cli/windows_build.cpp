// The commands that the Windows build of `orlix` does without, each telling so when given:
// the dialogs need Qt's widgets, the sampling runs' store needs SQLite and the log's export
// libxlsxwriter, none of which this build carries.
#include "cli/commands.h"

#include <iostream>

namespace {

constexpr int kUnavailable = 1;

// A command (and everything after it) that only says it is not available.
void Unavailable(CLI::App* parent, const char* name, const char* what, int& exitCode) {
    auto* command =
        parent->add_subcommand(name, std::string(what) + " (not in this Windows build)");
    command->allow_extras();
    command->prefix_command();
    command->callback([what, &exitCode] {
        std::cerr << "orlix: " << what << " are not available in this Windows build\n";
        exitCode = kUnavailable;
    });
}

} // namespace

void AddDialogCommands(CLI::App& app, int& exitCode) {
    Unavailable(&app, "dialog", "the dialogs", exitCode);
}

void AddModemDialogCommands(CLI::App* modem, int& exitCode) {
    Unavailable(modem, "dialog", "the modem dialogs", exitCode);
}

void AddRunsCommands(CLI::App& app, int& exitCode) {
    Unavailable(&app, "runs", "sampling runs", exitCode);
}

void AddLogCommands(CLI::App& app, int& exitCode) {
    Unavailable(&app, "log", "the record log's exports", exitCode);
}
