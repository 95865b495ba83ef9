// runs: the sampling runs kept in the run store, listed, shown and exported as CSV or PDF.
// Read-only: the store is never changed here (an older schema is brought forward only when
// the program or the monitor opens it for writing).

#include "cli/commands.h"

#include "cli/args.h"
#include "platform/files.h"
#include "platform/report_pdf.h"
#include "platform/utility.h"
#include "platform/winpath.h"
#include "pumps/run_report.h"
#include "vexa/sysinfo.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Filled by the options of list, show and export. The id is shared by show and export, and the
// tolerance only feeds the PDF.
struct {
    std::string store;
    std::string module;
    int limit = 0;
    bool json = false;
    long long id = 0;
    std::string csv, pdf;
    double tolerance = 5.0;
} args;

// The data folder as the program finds it: by the Windows version.
std::string DefaultStore(void) {
    // These are the starting values; GetWinOSVersion gets their addresses. Only 5.0 and 5.1 select
    // the NT5 folder: for example 5.1 gives NT5, while 5.2 and 6.1 give NT6.
    int major = 10, minor = 0;
    GetWinOSVersion(&major, &minor);
    bool old = major == 5 && (minor == 0 || minor == 1);
    return RunStore_PathIn(old ? VEXA_DATA_DIR_NT5 : VEXA_DATA_DIR_NT6);
}

bool OpenStore(RunStore& store, const char* command) {
    std::string path = args.store.empty() ? DefaultStore() : args.store;
    std::string message;
    // A negative result is a failure that names the command. A positive result prints its message
    // but still counts as opened.
    int r = store.open(path, true, &message);
    if (r < 0) std::cerr << "orlix: runs " << command << ": " << Printable(message) << "\n";
    if (r > 0) std::cerr << "orlix: runs: " << Printable(message) << "\n";
    return r >= 0;
}

std::string Verdict(const SamplingRun& run) {
    // Summarizes the pre- and post-run calibrations and turns the verdict into text, for both the
    // JSON and the table.
    return Calibration_VerdictText(Calibration_Summarize(run.pre, run.post).verdict);
}

bool Matches(const SamplingRun& run) {
    // No --module lets every run through. Otherwise either the serial text or the module name must
    // equal it exactly.
    return args.module.empty() || RunReport_Serial(run.plan.module) == args.module ||
           run.plan.moduleName == args.module;
}

void PrintJson(const SamplingRun& run) {
    nlohmann::json j = {{"id", run.id},
                        {"coordinator", run.coordinator},
                        {"module", RunReport_Serial(run.plan.module)},
                        {"name", run.plan.moduleName},
                        {"state", Runs_StateName(run.state)},
                        {"start", RunReport_Time(run.started)},
                        {"planned_end", RunReport_Time(run.plannedEnd())},
                        {"end", RunReport_Time(run.ended)},
                        {"run_s", run.runSeconds},
                        {"volume_l", run.volumeLitres},
                        {"alarms", run.alarmCount},
                        {"calibration", Verdict(run)}};
    // Compact output. The replace handler substitutes invalid UTF-8 in the names instead of
    // letting dump throw.
    std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void PrintLine(const SamplingRun& run) {
    // The name is cut to 16 characters. The END column falls back to the planned end while the run
    // has no end time above 0.
    std::printf("%-6lld %-8s %-16.16s %-8s %-25s %-25s %12s %10.3f %6d  %s\n", run.id,
                RunReport_Serial(run.plan.module).c_str(), Printable(run.plan.moduleName).c_str(),
                Runs_StateName(run.state), RunReport_Time(run.started).c_str(),
                RunReport_Time(run.ended > 0 ? run.ended : run.plannedEnd()).c_str(),
                RunReport_Duration(run.runSeconds).c_str(), run.volumeLitres, run.alarmCount,
                Verdict(run).c_str());
}

int List(void) {
    RunStore store;
    if (!OpenStore(store, "list")) return 1;
    RunFilter filter;
    // With a module filter, the store returns every run and the loop applies the limit after
    // matching. So "--limit 5 --module X" gives the first 5 runs of X, not 5 runs of which some
    // are dropped.
    filter.limit = args.module.empty() ? args.limit : 0;
    std::vector<SamplingRun> runs;
    if (store.listRuns(filter, &runs) != 0) {
        std::cerr << "orlix: runs list: " << store.lastError() << "\n";
        return 1;
    }
    if (!args.json)
        std::printf("%-6s %-8s %-16s %-8s %-25s %-25s %12s %10s %6s  %s\n", "ID", "MODULE", "NAME",
                    "STATE", "START", "END", "RUN TIME", "VOLUME l", "ALARMS", "CALIBRATION");
    int shown = 0;
    for (const SamplingRun& run : runs) {
        // continue instead of break: the remaining runs are skipped one by one once the limit is
        // reached.
        if (!Matches(run) || (args.limit > 0 && shown >= args.limit)) continue;
        ++shown;
        if (args.json)
            PrintJson(run);
        else
            PrintLine(run);
    }
    return 0;
}

// 0 and the report; 1 after a line on stderr.
int LoadReport(RunStore& store, const char* command, RunReport* report) {
    if (!OpenStore(store, command)) return 1;
    // 0 means loaded; a positive result means no run has this id; a negative one is a store error
    // with its text in lastError.
    int r = RunReport_Load(store, args.id, report);
    if (r == 0) return 0;
    std::cerr << "orlix: runs " << command << ": "
              << (r > 0 ? "there is no run " + std::to_string(args.id) : store.lastError()) << "\n";
    return 1;
}

int Show(void) {
    RunStore store;
    RunReport report;
    if (LoadReport(store, "show", &report) != 0) return 1;
    for (const auto& [name, value] : RunReport_Fields(report))
        std::printf("%-32s %s\n", (name + ":").c_str(), Printable(value).c_str());
    std::printf("\n%-14s %-25s %-25s %s\n", "EVENT", "FROM", "TO", "TEXT");
    for (const RunEvent& e : report.events)
        std::printf(
            "%-14s %-25s %-25s %s%s\n", Runs_EventName(e.kind), RunReport_Time(e.from).c_str(),
            e.open() ? "-" : RunReport_Time(e.to).c_str(), Printable(e.text).c_str(),
            e.kind == RunEventKind::Command ? (" (result " + std::to_string(e.result) + ")").c_str()
                                            : "");
    std::printf("\n%zu samples\n", report.samples.size());
    return 0;
}

int Export(void) {
    RunStore store;
    RunReport report;
    if (LoadReport(store, "export", &report) != 0) return 1;
    // The CSV is written before the PDF, so a PDF failure still leaves the CSV file in place.
    if (!args.csv.empty()) {
        std::string text = RunReport_Csv(report);
        if (ReplaceFileContents(args.csv.c_str(), text.data(), static_cast<int>(text.size())) !=
            0) {
            std::cerr << "orlix: runs export: cannot write " << Printable(args.csv) << "\n";
            return 1;
        }
    }
    if (!args.pdf.empty()) {
        char host[4096];
        std::string error;
        // The path is mapped into the host buffer first. When the mapping fails, error stays
        // empty, and the message falls back to "cannot write" with the path given.
        if (MapWindowsPath(args.pdf.c_str(), host, sizeof host) != 0 ||
            WritePdfReport(RunReport_Pdf(report, args.tolerance), host, &error) != 0) {
            std::cerr << "orlix: runs export: "
                      << Printable(error.empty() ? "cannot write " + args.pdf : error) << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

void AddRunsCommands(CLI::App& app, int& exitCode) {
    auto* runs = app.add_subcommand("runs", "Sampling runs kept in the run store");
    runs->add_option("--store", args.store,
                     "The run store (default: KTR218user_runs.sqlite in the data folder)");
    // Exactly one of list, show or export must follow "runs".
    runs->require_subcommand(1);

    auto* list = runs->add_subcommand("list", "The runs, newest first");
    list->add_option("--module", args.module, "Only this module (serial number or name)")
        ->check(PlainText());
    list->add_option("--limit", args.limit, "At most this many runs")
        ->transform(IntInRange(1, 1000000));
    list->add_flag("--json", args.json, "One JSON line per run");
    list->callback([&exitCode] { exitCode = List(); });

    auto* show = runs->add_subcommand("show", "A run: its summary, calibration and events");
    // The run numbers are positive, so 0 and negatives are refused before the store is opened.
    show->add_option("ID", args.id, "The run's number")->required()->check(CLI::PositiveNumber);
    show->callback([&exitCode] { exitCode = Show(); });

    auto* exp = runs->add_subcommand("export", "A run's report as CSV and/or PDF");
    exp->add_option("ID", args.id, "The run's number")->required()->check(CLI::PositiveNumber);
    exp->add_option("--csv", args.csv, "Write the CSV report to this file");
    exp->add_option("--pdf", args.pdf, "Write the PDF report to this file");
    exp->add_option("--tolerance", args.tolerance, "The flow band drawn around the set-point, %")
        ->transform(RealInRange(0.1, 100));
    exp->callback([&exitCode] {
        // Refused before the store is opened: with neither file given, there would be nothing to
        // write.
        if (args.csv.empty() && args.pdf.empty()) {
            std::cerr << "orlix: runs export: give --csv FILE, --pdf FILE or both\n";
            exitCode = 1;
            return;
        }
        exitCode = Export();
    });
}
