// The rule of five attempts in `orlix monitor`, against the simulator's named failures:
// each step of a poll is tried five times at once; a record answered at its fifth attempt
// still arrives, one that nobody answers five times ends the drain until the next poll.

#include "support/monitor_lines.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The command codes the simulator received, in order, and how many went unanswered.
struct Received {
    std::vector<int> codes;
    size_t unanswered = 0;
};
Received ReceivedBy(const SimProcess& sim) {
    Received r;
    for (const std::string& line : sim.logLines()) {
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded() || !j["code"].is_number()) continue;
        r.codes.push_back(j["code"].get<int>());
        r.unanswered += j["fault"] == "unanswered";
    }
    return r;
}

class MonitorAttempts : public ::testing::Test {
  protected:
    TempPrefix prefix_;
    TempDir dir_;
};

TEST_F(MonitorAttempts, ARecordAnsweredAtItsFifthAttemptArrives) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "2", "--fifo", "3", "--report-interval",
                    "0", "--fail", "fifth-answered:0x82", "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--interval", "0.2"});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 3; }, 30.0))
        << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(CountLines(monitor.out(), "record"), 3u);
    EXPECT_EQ(SimReplies(sim, 0x82).size(), 3u);
    EXPECT_EQ(ReceivedBy(sim).unanswered, 12u); // four before each of the three
}

TEST_F(MonitorAttempts, ARecordNobodyAnswersEndsTheDrainAfterFiveAttempts) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "2", "--fifo", "3", "--report-interval",
                    "0", "--fail", "never-answered:0x82", "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--interval", "0.2"});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    auto counts = [&](int code) {
        const std::vector<int> codes = ReceivedBy(sim).codes;
        return std::count(codes.begin(), codes.end(), code);
    };
    ASSERT_TRUE(WaitFor([&] { return counts(0x81) >= 2; }, 30.0)) << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(CountLines(monitor.out(), "record"), 0u);

    // The first poll: the queue's size, five record requests, and nothing more until the
    // next poll identifies the coordinator again.
    const std::vector<int> codes = ReceivedBy(sim).codes;
    const auto size = std::find(codes.begin(), codes.end(), 0x81);
    ASSERT_NE(size, codes.end());
    const std::vector<int> after(size + 1, codes.end());
    ASSERT_GE(after.size(), 6u);
    EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 6),
              (std::vector<int>{0x82, 0x82, 0x82, 0x82, 0x82, 0x03}));
}

} // namespace
