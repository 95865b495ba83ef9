// log: the daily record log (records-YYYY-MM-DD.csv) of a range of days exported as one
// spreadsheet with typed cells. Read-only on the log; either dialect; damaged lines are
// skipped and counted on stderr.

#include "cli/commands.h"

#include "cli/args.h"
#include "platform/utility.h"
#include "pumps/log_export.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

struct {
    std::string from, to, xlsx, logDir;
} args;

// The data folder as the program finds it: by the Windows version.
std::string DefaultLogDir(void) {
    int major = 10, minor = 0;
    GetWinOSVersion(&major, &minor);
    bool old = major == 5 && (minor == 0 || minor == 1);
    return old ? VEXA_DATA_DIR_NT5 : VEXA_DATA_DIR_NT6;
}

CLI::Validator Date() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            LogDate d;
            return LogExport_ParseDate(text.c_str(), &d) == 0
                       ? ""
                       : "\"" + Printable(text) + "\" is not a day YYYY-MM-DD";
        },
        "YYYY-MM-DD");
}

int Export(void) {
    LogDate from, to;
    LogExport_ParseDate(args.from.c_str(), &from); // checked while parsing
    LogExport_ParseDate(args.to.c_str(), &to);
    LogExportResult result;
    std::string error;
    const std::string folder = args.logDir.empty() ? DefaultLogDir() : args.logDir;
    int r = LogExport_WriteXlsx(folder, from, to, args.xlsx, &result, &error);
    if (result.skipped > 0)
        std::cerr << "orlix: log export: " << result.skipped << " damaged lines skipped\n";
    if (r != 0) {
        std::cerr << "orlix: log export: " << Printable(error) << "\n";
        return 1;
    }
    std::printf("%ld lines from %d files written to %s\n", result.lines, result.files,
                Printable(args.xlsx).c_str());
    return 0;
}

} // namespace

void AddLogCommands(CLI::App& app, int& exitCode) {
    auto* log = app.add_subcommand("log", "The daily record log (records-YYYY-MM-DD.csv)");
    auto* exp = log->add_subcommand(
        "export", "The log of a range of days as one spreadsheet (XLSX) with typed cells");
    exp->add_option("--from", args.from, "First day")->required()->check(Date());
    exp->add_option("--to", args.to, "Last day")->required()->check(Date());
    exp->add_option("--xlsx", args.xlsx, "Write the spreadsheet to this file")
        ->required()
        ->check(PlainText());
    exp->add_option("--log-dir", args.logDir,
                    "Folder of the daily files, the program's data folder unless given")
        ->check(PlainText());
    exp->callback([&exitCode] { exitCode = Export(); });
}
