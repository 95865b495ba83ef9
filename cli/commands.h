#pragma once
// The `orlix` command line: one group of subcommands per file, each registered on the
// main app by its Add...Commands function. A subcommand stores its result code (OrlixResult,
// orlix/link/result.h, or the instrument's status) in exitCode.

#include <CLI/CLI.hpp>

// Link options of the main app: --com, --device, --tcp, --own-address, --timeout,
// --tcp-timeout. Without --com, --device or --tcp the link configuration file decides.
void AddLinkOptions(CLI::App& app);
// The link settings from those options (or the link configuration file): ORLIX_OK, or
// ORLIX_BAD_ARGUMENT after one line on stderr.
struct OrlixLinkSettings;
int ApplyLinkOptions(OrlixLinkSettings* settings);
// The device path given with --device, or "" (the link is then named by its port or relay).
const char* LinkDeviceOption(void);
// Opens the link as the options say and runs command on it. Returns its result code;
// a failure (of the options, the link or the command) is told in one line on stderr: an
// instrument's status as "instrument status N", any other code by its library text.
int RunOnLink(const char* name, int (*command)(void));

void AddIdentifyCommands(CLI::App& app, int& exitCode);    // identify, version, name
void AddParamCommands(CLI::App& app, int& exitCode);       // addresses, value, serial, clock
void AddCoordinatorCommands(CLI::App& app, int& exitCode); // fifo, records, power, ...
void AddVexaCommands(CLI::App& app, int& exitCode);
void AddServiceCommands(CLI::App& app, int& exitCode); // nop, password, io, subdevices, loader
// dialog io-editor, address, connector; modem dialog config, connect. They need a display and
// the widgets: orlix-dialogs, beside orlix, has them; orlix hands `orlix dialog ...` and
// `orlix modem dialog ...` over to it with the same arguments (dialog_launch.cpp).
void AddDialogCommands(CLI::App& app, int& exitCode);
void AddModemDialogCommands(CLI::App* modem, int& exitCode);
inline constexpr const char* kDialogHelp = "The library's dialogs (need a display)";
inline constexpr const char* kModemDialogHelp = "The modem dialogs (need a display)";
// Runs fn on the modem's port, with the module state the modem options give (cmd_modem.cpp).
int RunOnModem(const CLI::App* command, int (*fn)(int port));
void AddFlashCommands(CLI::App& app, int& exitCode);   // flash
void AddModemCommands(CLI::App& app, int& exitCode);   // modem identify, get, set, dial, ...
void AddMonitorCommands(CLI::App& app, int& exitCode); // monitor (and its MQTT bridge)
void AddRunsCommands(CLI::App& app, int& exitCode);    // runs list, show, export
