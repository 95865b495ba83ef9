// A start-up file that is a pipe cannot hold a program before its work: KTR218user shows
// its window and polls, `orlix monitor` polls, each as without the file; and what the
// program creates gets 0755 and 0644 whatever the umask.
#include "support/program.h"
#include "support/sim_process.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const char kDataDir[] = "C:\\ProgramData\\MERIDAX SoftWare Data";

// Identify requests (code 0x03) in the simulator's log: one a tick.
size_t Ticks(const SimProcess& sim) {
    size_t n = 0;
    for (const std::string& line : sim.logLines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        n += !j.is_discarded() && j.value("code", -1) == 0x03;
    }
    return n;
}

struct PipeCase {
    const char* name;
    const char* windowsPath; // where the pipe lies
    bool monitor;            // `orlix monitor --associations <pipe>`, else KTR218user
};
void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.name;
}

class PipeInAFilesPlace : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeInAFilesPlace, TheProgramRunsAsWithoutTheFile) {
    const PipeCase& c = GetParam();
    TempPrefix machine;
    machine.mkdir(kDataDir);
    const fs::path pipe = machine.host(c.windowsPath);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com3"), "--modules", "1", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();

    ProgramEnv env{
        {"QT_QPA_PLATFORM", "offscreen"}, {"ORLIX_WINVER", "10.0"}, {"ORLIX_COM3", sim.ptyPath()}};
    std::unique_ptr<Program> program;
    if (c.monitor)
        program =
            std::make_unique<Program>("orlix",
                                      std::vector<std::string>{"--device", sim.ptyPath(), "monitor",
                                                               "--associations", pipe.string()},
                                      env);
    else
        program = std::make_unique<Program>("KTR218user", std::vector<std::string>{"port:3"}, env);
    ASSERT_TRUE(WaitFor([&] { return Ticks(sim) >= 2; }, 30.0)) << program->output();
    program->signal(SIGTERM);
    EXPECT_EQ(program->wait(10.0), 0) << program->output();
}

INSTANTIATE_TEST_SUITE_P(
    StartupFiles, PipeInAFilesPlace,
    ::testing::Values(
        PipeCase{"Associations",
                 "C:\\ProgramData\\MERIDAX SoftWare Data\\serial number associates.txt", false},
        PipeCase{"Configuration", "C:\\ProgramData\\MERIDAX SoftWare Data\\KTR218user.kfg", false},
        PipeCase{"OperatorSettings",
                 "C:\\ProgramData\\MERIDAX SoftWare Data\\KTR218user_operator.kfg", false},
        PipeCase{"LinkConfiguration", "C:\\Orlix.Kfg", false},
        PipeCase{"MonitorAssociations", "C:\\associations.txt", true}),
    [](const auto& info) { return std::string(info.param.name); });

// With umask 000 the data folder and the configuration file still get 0755 and 0644.
TEST(CreatedFiles, GetTheirModesWhateverTheUmask) {
    TempPrefix machine;
    machine.mkdir("C:\\ProgramData");
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com3"), "--modules", "1", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    mode_t old = umask(0);
    Program program("KTR218user", {"port:3"},
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"ORLIX_COM3", sim.ptyPath()}});
    umask(old);
    ASSERT_TRUE(WaitFor([&] { return Ticks(sim) >= 1; }, 30.0)) << program.output();
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(10.0), 0) << program.output();

    const fs::path data = machine.host(kDataDir);
    EXPECT_EQ(fs::status(data).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(data / "KTR218user.kfg").permissions(), fs::perms(0644));
}

} // namespace
