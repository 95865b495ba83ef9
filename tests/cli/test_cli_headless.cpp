// `orlix` without a display: the monitor, which runs as a service, loads none of the
// widget stack, and the dialog subcommands are handed over to orlix-dialogs beside it.

#include "support/monitor_lines.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kWidgetStack[] = {"libQt6Widgets", "libQt6Charts", "libQt6UiTools"};

// The shared libraries mapped into a running process.
std::string MappedFiles(pid_t pid) {
    return ReadFile("/proc/" + std::to_string(pid) + "/maps");
}

// The monitor polls a coordinator for real; while it runs, its memory holds Qt Core and no
// library of the widgets, and the dynamic linker's own account of what it loaded (from the
// start to the end, plugins too) says the same.
TEST(HeadlessCli, TheMonitorLoadsNoWidgetLibrary) {
    TempDir dir;
    TempPrefix prefix;
    SimProcess sim(
        {"--pty", dir.file("com"), "--modules", "1", "--fifo", "2", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--interval", "0.2"},
                    {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", dir.file("ld")}});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 2; }, 30.0))
        << monitor.output();
    const std::string maps = MappedFiles(monitor.pid());
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();

    std::string loaded; // LD_DEBUG_OUTPUT is a prefix: the file name ends in .PID
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("ld.", 0) == 0) loaded += ReadFile(entry.path());
    EXPECT_NE(maps.find("libQt6Core"), std::string::npos) << maps;
    EXPECT_NE(loaded.find("file=libQt6Core"), std::string::npos) << loaded.substr(0, 2000);
    for (const char* library : kWidgetStack) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
        EXPECT_EQ(loaded.find(library), std::string::npos) << library;
    }
}

struct Handover {
    const char* name;
    std::vector<std::string> args; // after the link options
    int status;
    const char* says; // on standard output or error
};
void PrintTo(const Handover& h, std::ostream* os) {
    *os << h.name;
}

class DialogHandover : public ::testing::TestWithParam<Handover> {};

// orlix-dialogs gets the command line as it was given: it tells what it needs, or its
// help, as the dialogs always did.
TEST_P(DialogHandover, OrlixDialogsAnswersForTheDialogs) {
    TempDir dir;
    TempPrefix prefix;
    ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        platform("QT_QPA_PLATFORM", nullptr);
    SimProcess sim({"--pty", dir.file("com"), "--modules", "0", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<std::string> args = {"--device", sim.ptyPath()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    Ran run = RunProgram("orlix", args);
    EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(GetParam().says), std::string::npos) << run.out << run.err;
    // A missing display is told once, without a second line for the command's result.
    EXPECT_EQ(run.err.find("bad argument"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DialogHandover,
    ::testing::Values(
        Handover{
            "Connector", {"dialog", "connector"}, 1, "orlix: dialog connector: needs a display"},
        Handover{"IoEditor", {"dialog", "io-editor", "7"}, 1, "dialog io-editor: needs a display"},
        Handover{"IoEditorOutOfRange", {"dialog", "io-editor", "300"}, 1, "300"},
        Handover{"Help", {"dialog", "--help"}, 0, "io-editor"},
        Handover{"ModemConfig", {"modem", "dialog", "config"}, 1, "modem dialog: needs a display"},
        Handover{"ModemHelp", {"modem", "dialog", "--help"}, 0, "connect"}),
    [](const ::testing::TestParamInfo<Handover>& info) { return std::string(info.param.name); });

// orlix-dialogs is taken from the running program's folder, never from PATH.
TEST(HeadlessCli, TheDialogsProgramComesFromTheProgramsOwnFolder) {
    TempDir dir;
    const std::string copy = dir.file("orlix");
    std::filesystem::copy_file(BuiltProgram("orlix"), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    Ran run = RunProgram(copy, {"dialog", "connector"},
                         {{"PATH", std::filesystem::path(BuiltProgram("orlix")).parent_path()}});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string expected = std::filesystem::canonical(dir.path()) / "orlix-dialogs";
    EXPECT_NE(run.err.find("cannot run " + expected), std::string::npos) << run.err;
}

} // namespace
