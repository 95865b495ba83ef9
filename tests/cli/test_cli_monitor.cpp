// `orlix monitor` as a user runs it, against orlix-sim over a pseudo-terminal and over the
// relay: its JSON lines, the rules of the program's polling, and a clean stop.

#include "coordinator/record.h"
#include "support/monitor_lines.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string IdentityText(uint64_t identity) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(identity));
    return text;
}

// The line says what the record said, exactly in single precision, as `orlix records` does.
void ExpectRecord(const json& line, const std::string& record) {
    KTR218Record r;
    ASSERT_EQ(KTR218_DecodeRecord(record.c_str(), &r), 0);
    char serial[9];
    KTR218_MakeSerialText(r.identity, serial);
    EXPECT_EQ(line["coordinator"], "KTR21801");
    EXPECT_EQ(line["identity"], IdentityText(r.identity));
    EXPECT_EQ(line["serial"], serial);
    EXPECT_EQ(line["address"], r.networkAddress);
    EXPECT_EQ(line["level"], r.level);
    EXPECT_EQ(line["status"], r.status);
    EXPECT_EQ(line["pump"], (r.status & 1) != 0);
    EXPECT_EQ(line["flowRate"].get<double>(), double{r.flowRate});
    EXPECT_EQ(line["setPoint"].get<double>(), double{r.setPoint});
    EXPECT_EQ(line["aux1"].get<double>(), double{r.aux1});
    EXPECT_EQ(line["aux2"].get<double>(), double{r.aux2});
}

class MonitorCli : public ::testing::Test {
  protected:
    TempPrefix prefix_;
    TempDir dir_;
};

TEST_F(MonitorCli, OverAPtyEachRecordAndEachStaleModuleIsOneJsonLine) {
    const std::vector<std::string> seed = {"--modules", "3", "--seed", "11"};
    const std::vector<std::string> serials = ListSerials(seed);
    ASSERT_EQ(serials.size(), 3u);
    const std::string associations =
        WriteFile(dir_.file("serial number associates.txt"),
                  "#" + serials[1] + " \"Hall B\" \"Pump at the north door\"\n");
    std::vector<std::string> options = seed;
    options.insert(options.end(), {"--pty", dir_.file("com"), "--fifo", "6", "--report-interval",
                                   "0", "--deterministic", "--log", dir_.file("sim.log")});
    SimProcess sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--interval", "0.2",
                              "--stale-after", "1", "--associations", associations});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "event") >= 3; }, 30.0))
        << monitor.output();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(monitor.err(), "");

    const std::vector<std::string> records = SimReplies(sim, 0x82);
    const std::vector<json> lines = MonitorLines(monitor.out(), "record");
    ASSERT_EQ(records.size(), 6u);
    ASSERT_EQ(lines.size(), 6u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].dump());
        ExpectRecord(lines[i], records[i]);
        EXPECT_EQ(lines[i]["records"], i < 3 ? 1 : 2);
        EXPECT_EQ(lines[i]["stale"], false);
        bool named = lines[i]["serial"] == serials[1];
        EXPECT_EQ(lines[i]["name"],
                  named ? "Pump at the north door"
                        : "KTR218user SN.:" + lines[i]["serial"].get<std::string>());
        EXPECT_EQ(lines[i]["comment"], named ? "Hall B" : "-");
    }
    const std::vector<json> all = MonitorLines(monitor.out(), "");
    for (size_t i = 6; i < all.size(); ++i) { // after the records, the three modules go stale
        EXPECT_EQ(all[i]["type"], "event");
        EXPECT_EQ(all[i]["event"], "stale");
        EXPECT_EQ(all[i]["serial"], serials[i - 6]);
    }
    EXPECT_EQ(all.size(), 9u);
}

// The relay goes away and comes back (the same modules behind it): the link is opened again,
// and a module that had gone stale reports again.
TEST_F(MonitorCli, OverTheRelayAStaleModuleReportsAgainAfterTheRelayReturns) {
    const std::vector<std::string> options = {
        "--modules", "1", "--seed", "7", "--fifo", "1", "--report-interval", "0"};
    std::vector<std::string> first = options;
    first.insert(first.end(), {"--tcp", "0"});
    auto sim = std::make_unique<SimProcess>(first);
    ASSERT_TRUE(sim->ok()) << sim->error();
    const std::string port = std::to_string(sim->tcpPort());
    Program monitor("orlix", {"--tcp", "127.0.0.1:" + port, "monitor", "--interval", "0.2",
                              "--stale-after", "1"});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "event") >= 1; }, 30.0))
        << monitor.output();

    sim.reset();
    std::vector<std::string> second = options;
    second.insert(second.end(), {"--tcp", port});
    sim = std::make_unique<SimProcess>(second);
    ASSERT_TRUE(sim->ok()) << sim->error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 2; }, 60.0))
        << monitor.output();
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();

    std::vector<std::string> kinds;
    for (const json& line : MonitorLines(monitor.out(), ""))
        kinds.push_back(line["type"] == "record" ? "record" : line["event"].get<std::string>());
    EXPECT_EQ(kinds, (std::vector<std::string>{"record", "stale", "reporting", "record"}));
    const std::vector<json> records = MonitorLines(monitor.out(), "record");
    EXPECT_EQ(records[1]["identity"], records[0]["identity"]);
    EXPECT_EQ(records[1]["records"], 2);
    EXPECT_NE(monitor.err().find("the link is lost"), std::string::npos) << monitor.err();
    EXPECT_NE(monitor.err().find("the link is back"), std::string::npos) << monitor.err();
}

// The program follows 20 modules; a 21st is told once on stderr and its records are dropped.
TEST_F(MonitorCli, TwentyModulesAreFollowed) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "21", "--fifo", "42",
                    "--report-interval", "0", "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--associations", ""});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 40; }, 60.0))
        << monitor.output();
    ASSERT_TRUE(WaitFor([&] { return SimReplies(sim, 0x82).size() >= 42; }, 30.0));
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_EQ(CountLines(monitor.out(), "record"), 40u);
    EXPECT_EQ(monitor.err(), "orlix monitor: module " + ListSerials({"--modules", "21"})[20] +
                                 " ignored: 20 modules are followed already\n");
}

// A stop ends the exchange under way and nothing after it: with a silent coordinator and a
// 2 s time-out a poll would last five time-outs.
TEST_F(MonitorCli, StopsWithinOneExchangesTimeOut) {
    SimProcess sim({"--pty", dir_.file("com"), "--fail", "never-answered", "--report-interval", "0",
                    "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    Program monitor("orlix", {"--device", sim.ptyPath(), "--timeout", "2", "monitor"});
    ASSERT_TRUE(monitor.started()) << monitor.error();
    ASSERT_TRUE(sim.waitForLogLines(1, 30.0));
    const double stopped = monotonicSeconds();
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    EXPECT_LT(monotonicSeconds() - stopped, 4.0);
    EXPECT_LE(sim.logLines().size(), 2u);
    EXPECT_EQ(monitor.out(), "");
}

} // namespace
