// `orlix monitor --mqtt` against a real Mosquitto broker on a loopback port and orlix-sim:
// retained states and availability, commands on …/set, a broker restart, the password.

#include "support/monitor_lines.h"
#include "support/mosquitto_broker.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

using nlohmann::json;

const std::string kBase = "ktr218/KTR21801/";

std::string Broker(const MosquittoBroker& broker) {
    return "127.0.0.1:" + std::to_string(broker.port());
}

json Parsed(const std::string& text) {
    return json::parse(text, nullptr, false);
}

// The monitor on the simulator's pty, publishing to the broker.
std::unique_ptr<Program> StartMonitor(const SimProcess& sim, const MosquittoBroker& broker,
                                      std::vector<std::string> extra = {},
                                      const ProgramEnv& env = {}) {
    std::vector<std::string> args = {"--device",   sim.ptyPath(), "monitor",
                                     "--interval", "0.2",         "--associations",
                                     "",           "--mqtt",      Broker(broker)};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<Program>("orlix", args, env);
}

class MonitorMqtt : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(broker_.ok()) << broker_.error(); }

    TempPrefix prefix_;
    TempDir dir_;
    MosquittoBroker broker_;
};

// A subscriber that comes after the records gets each module's state and availability, and
// the bridge's, as retained messages; one that was there all along got every record, in
// order, on the records topic; a clean stop says "offline".
TEST_F(MonitorMqtt, LateSubscriberGetsRetainedStatesAndAvailability) {
    SimProcess sim(
        {"--pty", dir_.file("com"), "--modules", "2", "--fifo", "4", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    MqttProbe early(broker_.port(), kBase + "+/state");
    MqttProbe feed(broker_.port(), kBase + "records");
    ASSERT_TRUE(early.ready() && feed.ready());
    auto monitor = StartMonitor(sim, broker_, {"--mqtt-discovery"});
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor->out(), "record") >= 4; }, 30.0))
        << monitor->output();
    auto fed = [&] {
        std::vector<json> got;
        for (const std::string& payload : feed.on(kBase + "records"))
            for (const json& record : Parsed(payload))
                got.push_back(record);
        return got;
    };
    ASSERT_TRUE(WaitFor([&] { return fed().size() >= 4; }, 30.0)) << monitor->output();
    std::vector<json> lines = MonitorLines(monitor->out(), "record");
    for (json& line : lines)
        line.erase("type");
    EXPECT_EQ(fed(), lines);
    // The broker has the second record of both modules.
    ASSERT_TRUE(WaitFor(
        [&] {
            int newest = 0;
            for (const MqttSeen& m : early.seen())
                newest += Parsed(m.payload)["records"] == 2;
            return newest == 2;
        },
        30.0))
        << monitor->output();

    MqttProbe late(broker_.port());
    ASSERT_TRUE(late.ready());
    const std::vector<json> records = MonitorLines(monitor->out(), "record");
    for (size_t i = 2; i < 4; ++i) {
        json newest = records[i];
        newest.erase("type");
        const std::string module = kBase + newest["serial"].get<std::string>();
        SCOPED_TRACE(module);
        ASSERT_TRUE(WaitFor([&] { return !late.last(module + "/state").empty(); }, 10.0));
        EXPECT_EQ(Parsed(late.last(module + "/state")), newest);
        EXPECT_TRUE(late.firstRetained(module + "/state"));
        ASSERT_TRUE(WaitFor([&] { return !late.on(module + "/availability").empty(); }, 10.0));
        EXPECT_EQ(late.on(module + "/availability"), std::vector<std::string>{"online"});
        EXPECT_TRUE(late.firstRetained(module + "/availability"));
        const std::string config = "homeassistant/sensor/ktr218_KTR21801/" +
                                   newest["serial"].get<std::string>() + "_flowRate/config";
        ASSERT_TRUE(WaitFor([&] { return !late.last(config).empty(); }, 10.0));
        json discovery = Parsed(late.last(config));
        EXPECT_EQ(discovery["state_topic"], module + "/state");
        EXPECT_EQ(discovery["value_template"], "{{ value_json.flowRate }}");
    }
    ASSERT_TRUE(WaitFor([&] { return late.last(kBase + "bridge") == "online"; }, 10.0));
    EXPECT_TRUE(late.firstRetained(kBase + "bridge"));

    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->wait(10.0), 0) << monitor->err();
    EXPECT_TRUE(WaitFor([&] { return late.last(kBase + "bridge") == "offline"; }, 10.0));
}

// The bridge's last will tells the broker's other clients when the monitor dies.
TEST_F(MonitorMqtt, KilledMonitorLeavesTheBridgeOffline) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    MqttProbe probe(broker_.port());
    ASSERT_TRUE(probe.ready());
    auto monitor = StartMonitor(sim, broker_);
    ASSERT_TRUE(WaitFor([&] { return probe.last(kBase + "bridge") == "online"; }, 30.0))
        << monitor->output();
    monitor->signal(SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return probe.last(kBase + "bridge") == "offline"; }, 30.0));
}

struct Refused {
    const char* name;
    std::string payload;
    std::string module; // "" : the module that reports
};

// Set commands reach the module through the coordinator between two exchanges, each is
// answered on …/set/result; malformed, out-of-range, retained commands and commands to a
// module nobody heard of are refused and never sent.
TEST_F(MonitorMqtt, SetCommandsReachTheModuleAndBadOnesAreRefused) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0.05",
                    "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string module = kBase + ListSerials({"--modules", "1"}).at(0);
    MqttProbe probe(broker_.port());
    ASSERT_TRUE(probe.ready());
    // A retained command is an old one: the bridge finds it when it subscribes, and refuses it.
    ASSERT_TRUE(probe.publish(module + "/set", R"({"power": false})", true));
    auto monitor = StartMonitor(sim, broker_, {"--alarm-hold", "0"});
    ASSERT_TRUE(WaitFor([&] { return probe.on(module + "/set/result").size() == 1; }, 30.0))
        << monitor->output();
    json old = Parsed(probe.on(module + "/set/result")[0]);
    EXPECT_EQ(old["result"], 1);
    EXPECT_NE(old["text"].get<std::string>().find("retained"), std::string::npos) << old;
    probe.publish(module + "/set", "", true); // the broker forgets it
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor->out(), "record") >= 1; }, 30.0));
    const json first = MonitorLines(monitor->out(), "record")[0];
    char address[5];
    std::snprintf(address, sizeof address, "%04X", first["address"].get<int>());

    struct Good {
        std::string payload;
        int code;
        std::string fields;
    };
    const Good good[] = {
        {R"({"setpoint": 512.5})", 0x86, std::string(address) + "44002000"},
        {R"({"power": false})", 0x83, std::string(address) + "0"},
        {R"({"power": true})", 0x83, std::string(address) + "1"},
    };
    size_t answered = 1;
    for (const Good& g : good) {
        SCOPED_TRACE(g.payload);
        ASSERT_TRUE(probe.publish(module + "/set", g.payload));
        ASSERT_TRUE(
            WaitFor([&] { return probe.on(module + "/set/result").size() > answered; }, 30.0))
            << monitor->output();
        json result = Parsed(probe.on(module + "/set/result")[answered++]);
        EXPECT_EQ(result["result"], 0) << result;
        EXPECT_EQ(result["text"], "success");
        EXPECT_EQ(result["command"], Parsed(g.payload));
        EXPECT_EQ(SimRequests(sim, g.code).back(), g.fields);
    }
    // The flow follows the new set-point over a few reports: off, alarm, back, cleared.
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor->out(), "event") >= 2; }, 30.0))
        << monitor->output();
    const std::vector<json> events = MonitorLines(monitor->out(), "event");
    EXPECT_EQ(events[0]["event"], "alarm");
    EXPECT_EQ(events[1]["event"], "alarm cleared");

    const size_t sent = SimRequests(sim, 0x83).size() + SimRequests(sim, 0x86).size();
    const Refused refused[] = {
        {"NotJson", "power on", ""},
        {"UnknownKey", R"({"flow": 5})", ""},
        {"TwoCommands", R"({"power": true, "setpoint": 5})", ""},
        {"AboveTheEntry", R"({"setpoint": 1000.5})", ""},
        {"BeyondSingle", R"({"setpoint": 1e39})", ""},
        {"PowerAsNumber", R"({"power": 1})", ""},
        {"UnknownModule", R"({"power": false})", "0BADF00D"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string target = r.module.empty() ? module : kBase + r.module;
        const size_t before = probe.on(target + "/set/result").size();
        ASSERT_TRUE(probe.publish(target + "/set", r.payload));
        ASSERT_TRUE(WaitFor([&] { return probe.on(target + "/set/result").size() > before; }, 30.0))
            << monitor->output();
        json result = Parsed(probe.on(target + "/set/result")[before]);
        EXPECT_EQ(result["result"], 1) << result;
        EXPECT_EQ(result["text"].get<std::string>().rfind("bad argument: ", 0), 0u) << result;
    }
    EXPECT_EQ(SimRequests(sim, 0x83).size() + SimRequests(sim, 0x86).size(), sent);
    EXPECT_EQ(CountLines(monitor->out(), "command"), 1 + std::size(good) + std::size(refused));
    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->wait(10.0), 0) << monitor->err();
}

// Commands that come faster than the coordinator answers: every one gets its answer on
// …/set/result and its JSON line, those refused for a full queue too, and the polling goes on
// between them.
TEST_F(MonitorMqtt, EveryCommandIsAnsweredAndPrintedEvenWhenTheQueueIsFull) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0.2",
                    "--delay-ms", "40", "--log", dir_.file("sim.log")});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string module = kBase + ListSerials({"--modules", "1"}).at(0);
    MqttProbe probe(broker_.port(), kBase + "#");
    ASSERT_TRUE(probe.ready());
    auto monitor = StartMonitor(sim, broker_);
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor->out(), "record") >= 1; }, 30.0))
        << monitor->output();
    constexpr size_t kCommands = 100;
    for (size_t i = 0; i < kCommands; ++i)
        ASSERT_TRUE(
            probe.publish(module + "/set", i % 2 ? R"({"power": true})" : R"({"setpoint": 20})"));
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor->out(), "command") >= kCommands; }, 60.0))
        << monitor->output();
    ASSERT_TRUE(
        WaitFor([&] { return probe.on(module + "/set/result").size() >= kCommands; }, 30.0));
    const size_t records = CountLines(monitor->out(), "record");
    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->wait(10.0), 0) << monitor->err();

    size_t refused = 0;
    for (const json& line : MonitorLines(monitor->out(), "command"))
        if (line["text"] == "bad argument: too many commands waiting") ++refused;
    size_t answeredRefused = 0;
    for (const std::string& answer : probe.on(module + "/set/result"))
        if (Parsed(answer)["text"] == "bad argument: too many commands waiting") ++answeredRefused;
    EXPECT_EQ(CountLines(monitor->out(), "command"), kCommands);
    EXPECT_EQ(refused, answeredRefused);
    EXPECT_EQ(SimRequests(sim, 0x83).size() + SimRequests(sim, 0x86).size(), kCommands - refused);
    EXPECT_GT(records, 1u);
    // The polling went on between the commands: one command between two of its exchanges,
    // so no long stretch without an identification (a backlog of 64 commands run at once
    // would take over 2.5 s at 40 ms an exchange).
    std::vector<double> polls;
    for (const json& j : SimLogged(sim, 0x03))
        polls.push_back(j["time"].get<double>());
    ASSERT_GT(polls.size(), 2u);
    double longest = 0;
    for (size_t i = 1; i < polls.size(); ++i)
        longest = std::max(longest, polls[i] - polls[i - 1]);
    EXPECT_LT(longest, 1.5);
}

// Lines of a type in the monitor's output, counted without parsing each (a drain prints
// thousands).
size_t LinesOf(const std::string& out, const std::string& type) {
    const std::string mark = "{\"type\":\"" + type + "\"";
    size_t n = 0;
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1))
        ++n;
    return n;
}

// A command that comes while the monitor drains a long queue, publishing each record, is run
// between two exchanges of the drain: it reaches the module through the coordinator and is
// answered while the drain goes on, not once the queue is empty.
TEST_F(MonitorMqtt, ACommandIsRunWhileALongQueueDrains) {
    constexpr size_t kQueued = 10000;
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "2", "--fifo", std::to_string(kQueued),
                    "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string module = kBase + ListSerials({"--modules", "2"}).at(0);
    MqttProbe probe(broker_.port(), kBase + "+/set/result");
    ASSERT_TRUE(probe.ready());
    // The bridge's subscription may reach the broker after the drain has begun: a retained
    // command, refused when the bridge subscribes, shows that it has.
    ASSERT_TRUE(probe.publish(module + "/set", R"({"power": true})", true));
    auto monitor = StartMonitor(sim, broker_);
    ASSERT_TRUE(WaitFor([&] { return probe.on(module + "/set/result").size() == 1; }, 30.0))
        << monitor->err();
    ASSERT_TRUE(probe.publish(module + "/set", R"({"power": false})"));
    ASSERT_TRUE(WaitFor([&] { return probe.on(module + "/set/result").size() == 2; }, 30.0))
        << monitor->err();
    const json result = Parsed(probe.on(module + "/set/result")[1]);
    EXPECT_EQ(result["result"], 0) << result;
    EXPECT_EQ(result["text"], "success");
    ASSERT_TRUE(WaitFor([&] { return LinesOf(monitor->out(), "record") >= kQueued; }, 120.0))
        << monitor->err();
    const std::string out = monitor->out();
    const size_t command = out.rfind("{\"type\":\"command\"");
    ASSERT_NE(command, std::string::npos);
    EXPECT_GT(LinesOf(out.substr(command), "record"), 0u) << "the command waited for the drain";
    monitor->signal(SIGTERM);
    EXPECT_EQ(monitor->wait(10.0), 0) << monitor->err();
}

// The broker restarts (without persistence: its retained messages are gone) while the
// monitor keeps polling; afterwards every new record reaches a subscriber of the records
// topic, and the retained state is the newest record.
TEST_F(MonitorMqtt, BrokerRestartLosesNoLaterRecord) {
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0.1"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto monitor = StartMonitor(sim, broker_);
    ASSERT_TRUE(
        WaitFor([&] { return monitor->err().find("connected") != std::string::npos; }, 30.0))
        << monitor->output();
    broker_.stop();
    const size_t before = CountLines(monitor->out(), "record");
    ASSERT_TRUE(WaitFor([&] { return CountLines(monitor->out(), "record") >= before + 5; }, 30.0))
        << "the polling must go on without the broker: " << monitor->output();
    ASSERT_TRUE(broker_.start()) << broker_.error();

    MqttProbe probe(broker_.port());
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(WaitFor([&] { return probe.last(kBase + "bridge") == "online"; }, 60.0))
        << monitor->output();
    auto counts = [&] {
        std::vector<long> got;
        for (const std::string& payload : probe.on(kBase + "records"))
            for (const json& record : Parsed(payload))
                got.push_back(record["records"].get<long>());
        return got;
    };
    ASSERT_TRUE(WaitFor([&] { return counts().size() >= 10; }, 30.0)) << monitor->output();
    monitor->signal(SIGTERM);
    ASSERT_EQ(monitor->wait(10.0), 0) << monitor->err();

    const std::string serial = MonitorLines(monitor->out(), "record")[0]["serial"];
    const std::string state = kBase + serial + "/state";
    // From the reconnection on, each record follows the one before, none older comes again.
    const std::vector<long> records = counts();
    std::string seen;
    for (long c : records)
        seen += std::to_string(c) + " ";
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(records[i], records[i - 1] + 1) << "records counted: " << seen;
    json newest = MonitorLines(monitor->out(), "record").back();
    newest.erase("type");
    MqttProbe after(broker_.port());
    ASSERT_TRUE(after.ready());
    ASSERT_TRUE(WaitFor([&] { return !after.last(state).empty(); }, 10.0));
    EXPECT_EQ(Parsed(after.last(state)), newest);
}

struct PasswordWay {
    const char* name;
    bool file; // --mqtt-password-file, else ORLIX_MQTT_PASSWORD
};

void PrintTo(const PasswordWay& w, std::ostream* os) {
    *os << w.name;
}

class MonitorPassword : public ::testing::TestWithParam<PasswordWay> {
  protected:
    TempPrefix prefix_;
    TempDir dir_;
};

// The password opens the broker, and shows neither in the monitor's arguments nor in what it
// prints; a wrong one is told as a refusal, without the password.
TEST_P(MonitorPassword, PasswordWorksAndIsNeverShown) {
    const std::string password = "Pa55-w0rd-kept-secret";
    MosquittoBroker broker({{"pump", password}});
    ASSERT_TRUE(broker.ok()) << broker.error();
    SimProcess sim({"--pty", dir_.file("com"), "--modules", "1", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    for (const std::string& given : {password, std::string("wrong-") + password}) {
        SCOPED_TRACE(given);
        std::vector<std::string> extra = {"--mqtt-user", "pump"};
        ProgramEnv env;
        if (GetParam().file) {
            WriteFile(dir_.file("password"), given + "\n");
            extra.insert(extra.end(), {"--mqtt-password-file", dir_.file("password")});
        } else {
            env["ORLIX_MQTT_PASSWORD"] = given;
        }
        auto monitor = StartMonitor(sim, broker, extra, env);
        const bool right = given == password;
        const char* news = right ? "connected to the broker" : "refused the connection";
        ASSERT_TRUE(WaitFor([&] { return monitor->err().find(news) != std::string::npos; }, 30.0))
            << monitor->output();
        std::ifstream cmdline("/proc/" + std::to_string(monitor->pid()) + "/cmdline");
        std::string argv((std::istreambuf_iterator<char>(cmdline)),
                         std::istreambuf_iterator<char>());
        EXPECT_NE(argv.find("monitor"), std::string::npos);
        EXPECT_EQ(argv.find(password), std::string::npos);
        monitor->signal(SIGTERM);
        EXPECT_EQ(monitor->wait(10.0), 0) << monitor->err();
        EXPECT_EQ(monitor->output().find(password), std::string::npos) << monitor->output();
    }
    Ran onCommandLine =
        RunProgram("orlix", {"monitor", "--mqtt", Broker(broker), "--mqtt-password", password});
    EXPECT_EQ(onCommandLine.status, 1);
    EXPECT_NE(onCommandLine.err.find("--mqtt-password-file"), std::string::npos);
    EXPECT_EQ((onCommandLine.out + onCommandLine.err).find(password), std::string::npos)
        << onCommandLine.err;
}

INSTANTIATE_TEST_SUITE_P(Ways, MonitorPassword,
                         ::testing::Values(PasswordWay{"File", true},
                                           PasswordWay{"Environment", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A certificate authority and a server certificate for 127.0.0.1 signed by it, in dir.
bool MakeCertificates(const TempDir& dir, const std::string& name, std::string* error) {
    const std::string ca = dir.file(name + "-ca");
    const std::string server = dir.file(name + "-server");
    WriteFile(dir.file("san.ext"), "subjectAltName=IP:127.0.0.1\n");
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", ca + ".key", "-out", ca + ".crt", "-days", "2", "-subj", "/CN=" + name},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         server + ".key", "-out", server + ".csr", "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", server + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
         "-CAcreateserial", "-out", server + ".crt", "-days", "2", "-extfile", dir.file("san.ext")},
    };
    for (const auto& args : steps) {
        Ran made = RunProgram("/usr/bin/openssl", args);
        if (made.status != 0) return *error = "openssl " + args[0] + ": " + made.err, false;
    }
    return true;
}

// Over TLS the bridge connects when it trusts the broker's authority, and not otherwise.
TEST(MonitorTls, BridgeTrustsOnlyTheGivenAuthority) {
    TempPrefix prefix;
    TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeCertificates(dir, "site", &error)) << error;
    ASSERT_TRUE(MakeCertificates(dir, "other", &error)) << error;
    MosquittoBroker broker(
        {}, {dir.file("site-ca.crt"), dir.file("site-server.crt"), dir.file("site-server.key")});
    ASSERT_TRUE(broker.ok()) << broker.error();
    SimProcess sim({"--pty", dir.file("com"), "--modules", "1", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    MqttProbe probe(broker.port()); // on the plain listener
    ASSERT_TRUE(probe.ready());
    const std::string address = "127.0.0.1:" + std::to_string(broker.tlsPort());
    for (const std::string authority : {"other", "site"}) {
        SCOPED_TRACE(authority);
        Program monitor("orlix",
                        {"--device", sim.ptyPath(), "monitor", "--associations", "", "--mqtt",
                         address, "--mqtt-cafile", dir.file(authority + "-ca.crt")});
        const bool trusted = authority == "site";
        const char* news = trusted ? "connected to the broker" : "unreachable";
        ASSERT_TRUE(WaitFor([&] { return monitor.err().find(news) != std::string::npos; }, 30.0))
            << monitor.output();
        // The broker passes the bridge's "online" on to the probe a moment after the
        // monitor has said it is connected.
        if (trusted)
            EXPECT_TRUE(WaitFor([&] { return probe.last(kBase + "bridge") == "online"; }, 10.0));
        else
            EXPECT_NE(probe.last(kBase + "bridge"), "online");
        monitor.signal(SIGTERM);
        EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
    }
}

bool HasIpv6Loopback() {
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// A broker that listens on the IPv6 loopback as well: the monitor given [::1]:PORT publishes
// there (the probe reads it on the IPv4 listener).
TEST(MonitorMqttIpv6, BridgeReachesABrokerOnTheIpv6Loopback) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    TempPrefix prefix;
    TempDir dir;
    const int port6 = FreeLoopbackPort();
    MosquittoBroker broker({}, {}, "listener " + std::to_string(port6) + " ::1\n");
    ASSERT_TRUE(broker.ok()) << broker.error();
    SimProcess sim({"--pty", dir.file("com"), "--modules", "1", "--report-interval", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.ready());
    Program monitor("orlix", {"--device", sim.ptyPath(), "monitor", "--associations", "", "--mqtt",
                              "[::1]:" + std::to_string(port6)});
    EXPECT_TRUE(WaitFor([&] { return probe.last(kBase + "bridge") == "online"; }, 30.0))
        << monitor.output();
    EXPECT_NE(monitor.err().find("connected to the broker [::1]:" + std::to_string(port6)),
              std::string::npos)
        << monitor.err();
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(10.0), 0) << monitor.err();
}

// A broker address that can never be reached ends the monitor at once, before the link is
// opened (nobody listens on port 1: a link opened would end with exit 2).
TEST(MonitorMqttAddress, AMalformedAddressEndsWithExit1) {
    TempPrefix prefix;
    for (const char* address : {"[::1", "[::1]x", "::1:zz", "999.1.1.1", "bad host", "host:0"}) {
        SCOPED_TRACE(address);
        Ran run = RunProgram("orlix", {"--tcp", "127.0.0.1:1", "monitor", "--mqtt", address});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("--mqtt"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

} // namespace
