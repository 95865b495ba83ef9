// The polling interval read from KTR218user.kfg is the interval the program polls at:
// measured on the simulator's log, which stamps every frame it receives.
#include "support/program.h"
#include "support/sim_process.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <string>
#include <vector>

namespace {

// The arrival times of the identify requests (code 0x03): one at the start of every tick.
std::vector<double> TickTimes(const SimProcess& sim) {
    std::vector<double> times;
    for (const std::string& line : sim.logLines()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("code", -1) == 0x03) times.push_back(j.value("time", 0.0));
    }
    return times;
}

class PollingInterval : public ::testing::TestWithParam<double> {};

TEST_P(PollingInterval, TicksComeAtTheIntervalOfTheFile) {
    const double interval = GetParam();
    constexpr size_t kTicks = 25;
    TempPrefix machine;
    machine.write("C:\\ProgramData\\MERIDAX SoftWare Data\\KTR218user.kfg",
                  "# PollingInterval " + std::to_string(interval) + "\n");
    TempDir dir;
    SimProcess sim({"--pty", dir.file("com3"), "--modules", "0", "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program program("KTR218user", {"port:3"},
                    {{"QT_QPA_PLATFORM", "offscreen"}, {"ORLIX_COM3", sim.ptyPath()}});
    ASSERT_TRUE(WaitFor([&] { return TickTimes(sim).size() >= kTicks + 1; }, 60.0))
        << program.output();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(10.0), 0) << program.output();

    // From the second tick on (the first follows the start-up), the mean spacing. A tick that
    // comes late only moves that tick, so the mean stays near the interval; a coarse timer
    // moved it by up to 5 % (0.26 s ticked every 0.25 s).
    const std::vector<double> t = TickTimes(sim);
    const double mean = (t[kTicks] - t[1]) / static_cast<double>(kTicks - 1);
    EXPECT_GT(mean, interval - 0.004);
    EXPECT_LT(mean, interval + 0.012);
}

INSTANTIATE_TEST_SUITE_P(FromTheFile, PollingInterval, ::testing::Values(0.26, 0.21),
                         [](const auto& info) {
                             return "Seconds_0_" +
                                    std::to_string(static_cast<int>(info.param * 100 + 0.5));
                         });

} // namespace
