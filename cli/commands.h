#pragma once
// The `orlix` command line: one group of subcommands per file, each registered on the
// main app by its Add...Commands function. A subcommand stores its result code in exitCode.

#include <CLI/CLI.hpp>

void AddVexaCommands(CLI::App& app, int& exitCode);
