// `orlix monitor --mqtt-discovery` as Home Assistant sees it, against a real Mosquitto broker
// and orlix-sim: every discovery message carries what its component needs, the modules'
// devices link to an announced coordinator, the switch's and the number's commands reach the
// module, bridge/info tells the coordinator's state; the base topic and the discovery prefix
// are the ones given, and bad ones are refused.

#include "pumps/record_log.h"
#include "support/monitor_lines.h"
#include "support/mosquitto_broker.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Parsing with exceptions off turns malformed text into a discarded value instead of throwing, so
// CheckEntity's is_object assertion reports the bad payload and the test goes on.
json Parsed(const std::string& text) {
    return json::parse(text, nullptr, false);
}

// What Home Assistant needs of every MQTT entity, and what each component adds.
void CheckEntity(const std::string& topic, const json& j) {
    // Tags every failure below with the config topic, since this runs once per discovery message.
    SCOPED_TRACE(topic);
    ASSERT_TRUE(j.is_object());
    EXPECT_FALSE(j.value("unique_id", "").empty());
    EXPECT_FALSE(j.value("name", "").empty());
    ASSERT_TRUE(j["device"]["identifiers"].is_array());
    EXPECT_FALSE(j["device"]["identifiers"].empty());
    EXPECT_TRUE(j.contains("availability") || j.contains("availability_topic"));
    EXPECT_EQ(j["origin"]["name"], "orlix monitor");
    EXPECT_FALSE(j["origin"].value("sw_version", "").empty());
    // The component is the topic level after the three-character "ha/" prefix; for
    // "ha/switch/ktr218_KTR21801/X_power/config", find('/', 3) is 9, so substr(3, 6) gives
    // "switch".
    const std::string component = topic.substr(3, topic.find('/', 3) - 3);
    // Components that take commands must name a command_topic; every other component must name a
    // state_topic instead.
    if (component == "switch" || component == "number" || component == "button")
        EXPECT_TRUE(j["command_topic"].is_string());
    else
        EXPECT_TRUE(j["state_topic"].is_string());
    // A number entity needs numeric bounds with min strictly below max.
    if (component == "number") {
        EXPECT_TRUE(j["min"].is_number());
        EXPECT_TRUE(j["max"].is_number());
        EXPECT_LT(j["min"].get<double>(), j["max"].get<double>());
    }
}

class MonitorHass : public ::testing::Test {
  protected:
    // The broker is a fixture member, so it is set up before SetUp runs; if it failed, the test
    // stops here.
    void SetUp() override { ASSERT_TRUE(broker_.ok()) << broker_.error(); }

    TempPrefix prefix_;
    TempDir dir_;
    MosquittoBroker broker_;
};

TEST_F(MonitorHass, AnnouncesEntitiesThatHomeAssistantCanUseAndTakesTheirCommands) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0.05",
                    "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string serial = ListSerials({"--modules", "1"}).at(0);
    // Topics the monitor publishes are the given base topic, then the coordinator's id and a
    // slash.
    const std::string base = "site/hall-a/KTR21801/";
    MqttProbe probe(broker_.port());
    ASSERT_TRUE(probe.ready());
    Program monitor("orlix",
                    {"--device", sim.ptyPath(), "monitor", "--interval", "0.2", "--associations",
                     "", "--log-dir", dir_.file("log"), "--csv-dialect", "excel-eu", "--mqtt",
                     "127.0.0.1:" + std::to_string(broker_.port()), "--mqtt-discovery",
                     "--mqtt-base-topic", "site/hall-a", "--mqtt-discovery-prefix", "ha"});
    // Every discovery config topic carries this node id between the component and the object id.
    const std::string node = "ktr218_KTR21801";
    const std::string power = "ha/switch/" + node + "/" + serial + "_power/config";
    const std::string setPoint = "ha/number/" + node + "/" + serial + "_setpoint/config";
    const std::string flow = "ha/sensor/" + node + "/" + serial + "_flowRateLmin/config";
    const std::string modules = "ha/sensor/" + node + "/modules/config";
    // All four config messages must have arrived before the checks below, within 30 seconds.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !probe.last(power).empty() && !probe.last(setPoint).empty() &&
                   !probe.last(modules).empty() && !probe.last(flow).empty();
        },
        30.0))
        << monitor.output();

    // Every config message is complete; every module's device comes through the coordinator's.
    std::vector<std::string> coordinatorIds, viaDevices;
    // Only discovery messages are checked. An entity whose device has via_device is a module's;
    // one without it gives its first identifier as a coordinator's.
    for (const MqttSeen& m : probe.seen()) {
        if (m.topic.rfind("ha/", 0) != 0) continue;
        const json j = Parsed(m.payload);
        CheckEntity(m.topic, j);
        const json& device = j["device"];
        if (device.contains("via_device"))
            viaDevices.push_back(device["via_device"]);
        else
            coordinatorIds.push_back(device["identifiers"][0]);
    }
    // There must be at least one module entity, and each via_device must name an identifier seen
    // on a coordinator entity.
    ASSERT_FALSE(viaDevices.empty());
    for (const std::string& via : viaDevices)
        EXPECT_NE(std::find(coordinatorIds.begin(), coordinatorIds.end(), via),
                  coordinatorIds.end())
            << via;
    const json sw = Parsed(probe.last(power));
    EXPECT_EQ(sw["command_topic"], base + serial + "/set");
    EXPECT_EQ(sw["state_topic"], base + serial + "/state");
    EXPECT_EQ(sw["device"]["serial_number"], serial);
    const json number = Parsed(probe.last(setPoint));
    EXPECT_EQ(number["min"], 0);
    EXPECT_EQ(number["max"], 1000);
    // The template turns the number's value into the JSON set-point command that the /set topic
    // accepts.
    EXPECT_EQ(number["command_template"], "{\"setpoint\": {{ value }}}");
    const json rate = Parsed(probe.last(flow));
    EXPECT_EQ(rate["device_class"], "volume_flow_rate");
    EXPECT_EQ(rate["unit_of_measurement"], "L/min");
    EXPECT_TRUE(rate["suggested_display_precision"].is_number());

    // bridge/info: retained, the coordinator, the link, the modules.
    ASSERT_TRUE(
        WaitFor([&] { return Parsed(probe.last(base + "bridge/info"))["modules"] == 1; }, 30.0))
        << monitor.output();
    const json info = Parsed(probe.last(base + "bridge/info"));
    EXPECT_EQ(info["version"], "1.01");
    EXPECT_EQ(info["coordinator"], "KTR21801");
    EXPECT_EQ(info["link"], "ok");
    // This probe subscribes only after bridge/info was published, so it can receive the message
    // only if it was retained; firstRetained checks that flag.
    MqttProbe late(broker_.port(), base + "bridge/info");
    ASSERT_TRUE(late.ready());
    ASSERT_TRUE(WaitFor([&] { return !late.last(base + "bridge/info").empty(); }, 10.0));
    EXPECT_TRUE(late.firstRetained(base + "bridge/info"));

    // The switch's own payloads, and the number's template filled in, reach the module.
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor.out(), "record") >= 1; }, 30.0));
    // Four uppercase hex digits plus the terminator; an address of 0x1A2 prints as "01A2".
    char address[5];
    std::snprintf(address, sizeof address, "%04X",
                  MonitorLines(monitor.out(), "record")[0]["address"].get<int>());
    struct Sent {
        std::string payload;
        int code;
        std::string fields;
    };
    // Each command's expected request is the address followed by its value: "0" or "1" for power
    // with code 0x83, and for the set-point, code 0x86 with 41480000, the single-precision bit
    // pattern of 12.5.
    const Sent sent[] = {
        {"OFF", 0x83, std::string(address) + "0"},
        {R"({"state": "ON"})", 0x83, std::string(address) + "1"},
        {R"({"setpoint": 12.5})", 0x86, std::string(address) + "41480000"},
    };
    // Counts the results already read, so each command waits for one new answer and reads it by
    // index without re-reading an earlier one.
    size_t answered = 0;
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.payload);
        ASSERT_TRUE(probe.publish(base + serial + "/set", s.payload));
        ASSERT_TRUE(WaitFor(
            [&] { return probe.on(base + serial + "/set/result").size() > answered; }, 30.0))
            << monitor.output();
        EXPECT_EQ(Parsed(probe.on(base + serial + "/set/result")[answered++])["result"], 0);
        // The simulator's latest request with this code must carry exactly the expected fields.
        EXPECT_EQ(SimRequests(sim, s.code).back(), s.fields);
    }
    // The monitor must stop cleanly with exit 0 before its record log is read.
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();

    // The record log, in the dialect asked for, tells the start and each command.
    char today[32];
    // Fills today with the record log's file name for the current time, read from the log
    // directory given above.
    RecordLog_FileName(static_cast<double>(std::time(nullptr)), today);
    const std::string log = ReadFile(dir_.file("log/") + today);
    // rfind at position 0 is a starts-with test: the log must open with the excel-eu header.
    EXPECT_EQ(log.rfind(RecordLog_Header(RecordLogDialect::ExcelEu), 0), 0u) << log;
    EXPECT_NE(log.find(";\"monitor start\";;;;;;;;;;;;;\"orlix monitor 1.01\"\n"),
              std::string::npos)
        << log;
    // In this dialect the fields are quoted and separated by semicolons, and the serial follows
    // ="" inside its quoted field.
    EXPECT_NE(log.find(";\"command\";\"=\"\"" + serial), std::string::npos) << log;
    EXPECT_NE(log.find(";\"power off: success\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find(";\"set-point 12.5: success\"\n"), std::string::npos) << log;
}

struct BadTopic {
    const char* name;
    const char* option;
    const char* value;
};
// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const BadTopic& c, std::ostream* os) {
    *os << c.name;
}
// A base topic of 65 characters, which the monitor must refuse as too long.
const std::string kLongTopic(65, 'a');

class MonitorHassOptions : public ::testing::TestWithParam<BadTopic> {};

// A bad topic is refused before the link is opened (nobody listens on port 1).
TEST_P(MonitorHassOptions, ABadTopicIsRefusedAtOnce) {
    TempPrefix prefix;
    // The link address has no listener on port 1, so an exit status of 1 with the option named in
    // the error shows that the refusal came from checking the topic.
    Ran run = RunProgram("orlix", {"--tcp", "127.0.0.1:1", "monitor", "--mqtt", "127.0.0.1:1",
                                   "--mqtt-discovery", GetParam().option, GetParam().value});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().option), std::string::npos) << run.err;
}

// Each parameter's name field becomes its test name, e.g.
// Topics/MonitorHassOptions.ABadTopicIsRefusedAtOnce/Wildcard.
INSTANTIATE_TEST_SUITE_P(
    Topics, MonitorHassOptions,
    ::testing::Values(BadTopic{"Wildcard", "--mqtt-base-topic", "site/+/a"},
                      BadTopic{"MultiLevelWildcard", "--mqtt-discovery-prefix", "ha/#"},
                      BadTopic{"EmptyLevel", "--mqtt-base-topic", "site//a"},
                      BadTopic{"LeadingSlash", "--mqtt-discovery-prefix", "/ha"},
                      BadTopic{"Empty", "--mqtt-base-topic", ""},
                      BadTopic{"TooLong", "--mqtt-base-topic", kLongTopic.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
