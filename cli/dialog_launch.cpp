// The dialog subcommands of `orlix`: dialog ... and modem dialog ... need the widgets of a
// display, which the other commands (and `orlix monitor`, which runs as a service) must not
// load. They live in orlix-dialogs, in the same folder as orlix; here each one hands the
// whole command line over to it unchanged, so that orlix-dialogs parses the link options,
// the dialog's arguments and --help itself.

#include "cli/commands.h"

#include "orlix/link/result.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// orlix-dialogs beside the running executable (never from PATH), or "".
std::string DialogsProgram(void) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "orlix-dialogs";
}

// The command line this process was started with, as given.
std::vector<std::string> OwnArguments(void) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// Runs orlix-dialogs in place of this process; returns only when it cannot.
int RunDialogs(void) {
    const std::string program = DialogsProgram();
    std::vector<std::string> args = OwnArguments();
    if (program.empty() || args.empty()) {
        std::cerr << "orlix: dialog: cannot find the running program's folder\n";
        return ORLIX_BAD_ARGUMENT;
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::cout.flush();
    execv(program.c_str(), argv.data());
    std::cerr << "orlix: dialog: cannot run " << program << ": " << std::strerror(errno) << "\n";
    return ORLIX_BAD_ARGUMENT;
}

// A subcommand that takes everything after it (--help too) for orlix-dialogs.
void Handover(CLI::App* parent, const char* name, const char* help, int& exitCode) {
    auto* command = parent->add_subcommand(name, help);
    command->prefix_command();
    command->set_help_flag();
    command->callback([&exitCode] { exitCode = RunDialogs(); });
}

} // namespace

void AddDialogCommands(CLI::App& app, int& exitCode) {
    Handover(&app, "dialog", kDialogHelp, exitCode);
}

void AddModemDialogCommands(CLI::App* modem, int& exitCode) {
    Handover(modem, "dialog", kModemDialogHelp, exitCode);
}
