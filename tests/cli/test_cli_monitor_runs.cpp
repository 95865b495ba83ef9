// `orlix monitor --mqtt` carries out sampling runs: a run started on …/run/set against a real
// Mosquitto broker and orlix-sim switches the module's pump on in the simulator and off again
// at its end, its state is retained on …/run, and impossible commands are refused with a
// reason and change nothing.

#include "support/monitor_lines.h"
#include "support/mosquitto_broker.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

const std::string kBase = "ktr218/KTR21801/";

json Parsed(const std::string& text) {
    return json::parse(text, nullptr, false);
}

// The newest record line of the monitor says the pump is on (or off).
bool PumpSaid(const Program& monitor, bool on) {
    std::vector<json> records = MonitorLines(monitor.out(), "record");
    return !records.empty() && records.back()["pump"] == on;
}

TEST(MonitorRuns, ARunStartedOverMqttSwitchesThePumpOnAndOffAtItsEnd) {
    TempPrefix prefix;
    TempDir dir;
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok()) << broker.error();
    SimProcess sim({"--pty", dir.file("com"), "--modules", "1", "--report-interval", "0.05",
                    "--log", dir.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string module = kBase + ListSerials({"--modules", "1"}).at(0);
    MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.ready());
    const std::string store = dir.file("runs.sqlite");
    Program monitor("orlix",
                    {"--device", sim.ptyPath(), "monitor", "--interval", "0.2", "--associations",
                     "", "--mqtt", "127.0.0.1:" + std::to_string(broker.port()), "--run-store",
                     store, "--mqtt-discovery"});
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 1; }, 30.0))
        << monitor.output();
    // The pump off first, so that the run is what switches it on. The bridge subscribes once
    // it is connected: the command is sent again until it is answered.
    bool answered = false;
    for (int i = 0; i < 15 && !answered; ++i) {
        ASSERT_TRUE(probe.publish(module + "/set", R"({"power": false})"));
        answered = WaitFor([&] { return !probe.on(module + "/set/result").empty(); }, 2.0);
    }
    ASSERT_TRUE(answered) << monitor.output();
    ASSERT_TRUE(WaitFor([&] { return PumpSaid(monitor, false); }, 30.0)) << monitor.output();

    const std::string results = module + "/run/set/result";
    struct Refused {
        const char* payload;
        const char* reason;
    } refused[] = {
        {R"({"stop": true})", "no run"},
        {R"({"start": {"setpoint": -1, "duration_s": 2}})", "set-point"},
        {R"({"start": {"setpoint": 2.5, "duration_s": 2, "volume_l": 1}})", "not both"},
        {"{", "expected"},
    };
    for (const Refused& r : refused) {
        size_t before = probe.on(results).size();
        ASSERT_TRUE(probe.publish(module + "/run/set", r.payload));
        ASSERT_TRUE(WaitFor([&] { return probe.on(results).size() > before; }, 30.0))
            << monitor.output();
        json answer = Parsed(probe.on(results).back());
        EXPECT_EQ(answer["ok"], false) << r.payload;
        EXPECT_NE(answer["error"].get<std::string>().find(r.reason), std::string::npos) << answer;
    }
    EXPECT_EQ(SimRequests(sim, 0x86).size(), 0u); // nothing was sent for them

    size_t before = probe.on(results).size();
    ASSERT_TRUE(
        probe.publish(module + "/run/set", R"({"start": {"setpoint": 2.5, "duration_s": 2}})"));
    ASSERT_TRUE(WaitFor([&] { return probe.on(results).size() > before; }, 30.0))
        << monitor.output();
    json started = Parsed(probe.on(results).back());
    ASSERT_EQ(started["ok"], true) << started;
    ASSERT_TRUE(WaitFor([&] { return PumpSaid(monitor, true); }, 30.0)) << monitor.output();
    EXPECT_EQ(SimRequests(sim, 0x86).size(), 1u); // the run's set-point
    ASSERT_TRUE(WaitFor(
        [&] {
            json state = Parsed(probe.last(module + "/run"));
            return state.is_object() && state["state"] == "ended";
        },
        30.0))
        << monitor.output();
    ASSERT_TRUE(WaitFor([&] { return PumpSaid(monitor, false); }, 30.0)) << monitor.output();
    json ended = Parsed(probe.last(module + "/run"));
    EXPECT_EQ(ended["id"], started["id"]);
    EXPECT_EQ(ended["end_note"], "duration reached");
    EXPECT_GE(ended["elapsed_s"].get<double>(), 2.0);
    EXPECT_GT(ended["volume_l"].get<double>(), 0.0);

    // Home Assistant gets the run's sensors and a button that stops it.
    const std::string serial = module.substr(kBase.size());
    json button =
        Parsed(probe.last("homeassistant/button/ktr218_KTR21801/" + serial + "_run_stop/config"));
    ASSERT_TRUE(button.is_object()) << [&] {
        std::string topics;
        for (const MqttSeen& m : probe.seen())
            if (m.topic.find("homeassistant") == 0) topics += m.topic + "\n";
        return topics;
    }();
    EXPECT_EQ(button["command_topic"], module + "/run/set");
    EXPECT_EQ(Parsed(button["payload_press"].get<std::string>()), Parsed(R"({"stop": true})"));
    json volume =
        Parsed(probe.last("homeassistant/sensor/ktr218_KTR21801/" + serial + "_run_volume/config"));
    EXPECT_EQ(volume["state_topic"], module + "/run");

    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    Ran list = RunProgram("orlix", {"runs", "--store", store, "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    json run = Parsed(list.out.substr(0, list.out.find('\n')));
    EXPECT_EQ(run["state"], "ended") << list.out;
    EXPECT_EQ(run["coordinator"], "KTR21801");
}

} // namespace
