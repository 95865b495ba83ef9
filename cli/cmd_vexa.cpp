// The tools library's subcommands.

#include "cli/commands.h"

void AddVexaCommands(CLI::App& /*app*/, int& /*exitCode*/) {}
