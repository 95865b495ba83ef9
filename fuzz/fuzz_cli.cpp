// The command line of `orlix`: the input is split at NUL bytes into at most 24 arguments
// and parsed by the program's own commands and options. No link is opened: a command that
// would use one ends at once (RunOnLink is replaced here); the commands that need none
// (name, crc16, datafile) run, with their output thrown away.
#include "cli/commands.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int RunOnLink(const char*, int (*)(void)) {
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"orlix"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 24; ++i) {
        if (data[i] != 0) {
            current += static_cast<char>(data[i]);
            continue;
        }
        args.push_back(current);
        current.clear();
    }
    if (!current.empty() && args.size() < 24) args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    static int exitCode = 0;
    static CLI::App& app = *[] {
        auto* made = new CLI::App{"orlix"}; // built once: parsing is what is fuzzed
        made->require_subcommand(1);
        AddLinkOptions(*made);
        AddIdentifyCommands(*made, exitCode);
        AddParamCommands(*made, exitCode);
        AddCoordinatorCommands(*made, exitCode);
        AddVexaCommands(*made, exitCode);
        AddServiceCommands(*made, exitCode);
        AddFlashCommands(*made, exitCode);
        return made;
    }();
    app.clear();
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Error&) {
        // a refused command line: `orlix` tells it and ends with exit 1
    }
    std::fflush(stdout);
    return 0;
}
