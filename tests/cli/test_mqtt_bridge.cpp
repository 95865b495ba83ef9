// The monitor's MQTT bridge in this process: what it keeps of a broker that stops reading,
// its keep-alive while nothing is published, what it copies of a long command, which of its
// messages leave and in what order, and which broker addresses it takes.

#include "cli/args.h"
#include "cli/monitor_json.h"
#include "cli/mqtt_bridge.h"
#include "support/mosquitto_broker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <numeric>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

// A broker that answers the CONNECT and then never reads again: what the bridge publishes
// fills the socket's buffers and then waits in the bridge. Its receive buffer is small, so
// that this happens soon.
class StalledBroker {
  public:
    StalledBroker() {
        listen_ = ListenOnLoopback(1, &port_);
        int small = 4096;
        if (listen_ >= 0) setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        thread_ = std::thread([this] { answerConnect(); });
    }
    ~StalledBroker() { close(); }
    StalledBroker(const StalledBroker&) = delete;
    StalledBroker& operator=(const StalledBroker&) = delete;

    int port() const { return port_; }
    // Drops the connection and stops listening.
    void close() {
        if (thread_.joinable()) thread_.join();
        for (int* fd : {&connection_, &listen_})
            if (*fd >= 0) ::close(*fd), *fd = -1;
    }

  private:
    // CONNECT: its type byte, a length of 1 to 4 bytes (7 bits each), that many bytes.
    void answerConnect() {
        pollfd p{listen_, POLLIN, 0};
        if (listen_ < 0 || poll(&p, 1, 10000) != 1) return;
        int fd = accept(listen_, nullptr, nullptr);
        std::string head = ReadFd(fd, 1);
        std::size_t length = 0, scale = 1;
        for (int i = 0; i < 4; ++i, scale *= 128) {
            std::string byte = ReadFd(fd, 1);
            if (byte.size() != 1) break;
            length += (static_cast<unsigned char>(byte[0]) & 0x7F) * scale;
            if (!(byte[0] & 0x80)) break;
        }
        ReadFd(fd, length);
        const char connack[] = {0x20, 0x02, 0x00, 0x00};
        if (head == "\x10" && write(fd, connack, sizeof connack) == sizeof connack) {
            connection_ = fd;
            return;
        }
        ::close(fd);
    }

    int listen_ = -1, port_ = 0, connection_ = -1;
    std::thread thread_;
};

// A broker that answers the CONNECT, then reads every packet: it answers each PINGREQ with a
// PINGRESP, noting when each came (seconds after the CONNACK), and keeps the topic and payload
// of each PUBLISH in the order they came (a QoS 1 one acknowledged).
class ReadingBroker {
  public:
    ReadingBroker() {
        listen_ = ListenOnLoopback(1, &port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReadingBroker() {
        if (connection_ >= 0) shutdown(connection_, SHUT_RDWR); // ends the reading thread
        done_ = true;
        thread_.join();
        for (int fd : {connection_.load(), listen_})
            if (fd >= 0) ::close(fd);
    }
    ReadingBroker(const ReadingBroker&) = delete;
    ReadingBroker& operator=(const ReadingBroker&) = delete;

    int port() const { return port_; }
    std::vector<double> pings() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pings_;
    }
    std::vector<std::pair<std::string, std::string>> published() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return published_;
    }

  private:
    void serve() {
        pollfd p{listen_, POLLIN, 0};
        if (listen_ < 0 || poll(&p, 1, 10000) != 1) return;
        connection_ = accept(listen_, nullptr, nullptr);
        double since = 0;
        while (!done_) {
            std::string head = ReadFd(connection_, 1, 30.0);
            if (head.size() != 1) return;
            const std::string body = ReadFd(connection_, RemainingLength());
            const unsigned char type = static_cast<unsigned char>(head[0]) & 0xF0;
            if (type == 0x30 && !publish(static_cast<unsigned char>(head[0]), body)) return;
            if (type == 0x10) { // CONNECT: accepted
                const char connack[] = {0x20, 0x02, 0x00, 0x00};
                if (write(connection_, connack, sizeof connack) != sizeof connack) return;
                since = monotonicSeconds();
            } else if (type == 0xC0) { // PINGREQ
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    pings_.push_back(monotonicSeconds() - since);
                }
                const char pingresp[] = {static_cast<char>(0xD0), 0x00};
                if (write(connection_, pingresp, sizeof pingresp) != sizeof pingresp) return;
            }
        }
    }

    // PUBLISH: the topic's length (2 bytes), the topic, a packet id at QoS 1 or 2, the payload.
    bool publish(unsigned char head, const std::string& body) {
        if (body.size() < 2) return false;
        const std::size_t length =
            static_cast<unsigned char>(body[0]) * 256u + static_cast<unsigned char>(body[1]);
        const std::size_t id = (head & 0x06) ? 2 : 0;
        if (body.size() < 2 + length + id) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            published_.emplace_back(body.substr(2, length), body.substr(2 + length + id));
        }
        if (!id) return true;
        const char puback[] = {0x40, 0x02, body[2 + length], body[3 + length]};
        return write(connection_, puback, sizeof puback) == sizeof puback;
    }

    // A packet's remaining length: 1 to 4 bytes, 7 bits each.
    std::size_t RemainingLength() {
        std::size_t length = 0, scale = 1;
        for (int i = 0; i < 4; ++i, scale *= 128) {
            std::string byte = ReadFd(connection_, 1);
            if (byte.size() != 1) break;
            length += (static_cast<unsigned char>(byte[0]) & 0x7F) * scale;
            if (!(byte[0] & 0x80)) break;
        }
        return length;
    }

    int listen_ = -1, port_ = 0;
    std::atomic<int> connection_{-1};
    std::atomic<bool> done_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<double> pings_;
    std::vector<std::pair<std::string, std::string>> published_;
};

MqttSettings Settings(int port) {
    MqttSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.clientId = "bridge-test-" + std::to_string(getpid());
    return s;
}

// The bridge configured, started under ktr218/T, and connected.
testing::AssertionResult Connected(MqttBridge& bridge) {
    std::string error;
    if (!bridge.configure(&error)) return testing::AssertionFailure() << error;
    if (!bridge.start("ktr218/T")) return testing::AssertionFailure() << "not started";
    if (!WaitFor([&] { return bridge.connected(); }, 10.0))
        return testing::AssertionFailure() << "not connected";
    return testing::AssertionSuccess();
}

// The broker has read what the bridge sent up to its clean end ("offline").
bool CameToTheEnd(const ReadingBroker& broker) {
    return WaitFor(
        [&] {
            const auto got = broker.published();
            return !got.empty() && got.back().second == "offline";
        },
        10.0);
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Records of three modules, one state of some 500 bytes each and the record on the records
// topic, and an answer now and then: once the socket is full, the bridge hands libmosquitto
// no more than its bound, keeps the newest state of each module, drops answers and records
// messages, and says so once.
TEST(MqttBridgeQueue, ABrokerThatStopsReadingHoldsABoundedPart) {
    std::signal(SIGPIPE, SIG_IGN);
    StalledBroker broker;
    MqttBridge bridge(Settings(broker.port()), -1);
    std::string error;
    ASSERT_TRUE(bridge.configure(&error)) << error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(bridge.start("ktr218/T"));
    ASSERT_TRUE(WaitFor([&] { return bridge.connected(); }, 10.0));
    const std::string state(500, 's');
    auto record = [&](int i) {
        bridge.retain("ktr218/T/M" + std::to_string(i % 3) + "/state", state + std::to_string(i));
        bridge.record("{\"n\":" + std::to_string(i) + ",\"state\":\"" + state + "\"}");
        if (i % 10 == 0) bridge.send("ktr218/T/M0/set/result", "{\"result\": 0}");
        EXPECT_LE(bridge.queued(), MqttBridge::kMaxQueuedMessages);
        EXPECT_LE(bridge.queuedBytes(), MqttBridge::kMaxQueuedBytes);
    };
    int i = 0;
    for (; i < 500000 && bridge.waiting() == 0 && !HasFailure(); ++i)
        record(i);
    ASSERT_GT(bridge.waiting(), 0u) << "the broker's socket never filled";
    const long droppedThen = bridge.dropped();
    for (int more = 0; more < 20000 && !HasFailure(); ++more)
        record(i++);
    EXPECT_LE(bridge.waiting(), 3u);
    EXPECT_GT(bridge.dropped(), droppedThen + 20000 / 10); // every answer, and records
    broker.close();
    bridge.stop();
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(told, "the broker takes messages slower than they come"), 1) << told;
}

// With nothing to publish, the bridge's own thread keeps the connection alive: a PINGREQ
// within each keep-alive period (looked at every half second, counted in whole seconds by
// libmosquitto), and the answer read, or the second period would end the connection.
TEST(MqttBridgeKeepAlive, PingsOnTimeWhileNothingIsPublished) {
    ReadingBroker broker;
    MqttSettings settings = Settings(broker.port());
    settings.keepaliveSeconds = 5;
    MqttBridge bridge(settings, -1);
    ASSERT_TRUE(Connected(bridge));
    ASSERT_TRUE(WaitFor([&] { return broker.pings().size() >= 2; }, 20.0));
    const std::vector<double> pings = broker.pings();
    EXPECT_LT(pings[0], 5 + 2.0);
    EXPECT_LT(pings[1] - pings[0], 5 + 2.0);
    EXPECT_TRUE(bridge.connected());
    EXPECT_EQ(bridge.connections(), 1);
    bridge.stop();
}

// A message on …/set far beyond a command's length reaches the monitor cut one byte past the
// bound, which it refuses as too long; the rest was never copied.
TEST(MqttBridgeCommands, ALongMessageIsCutBeforeItIsCopied) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.ok()) << broker.error();
    MqttBridge bridge(Settings(broker.port()), -1);
    ASSERT_TRUE(Connected(bridge));
    MqttProbe probe(broker.port());
    ASSERT_TRUE(probe.ready());
    // The bridge's subscription may follow its connection: small commands until one arrives.
    ASSERT_TRUE(WaitFor(
        [&] {
            probe.publish("ktr218/T/M0/set", "{}");
            return !bridge.takeCommands().empty();
        },
        10.0));
    const std::string huge = "{\"power\": true" + std::string(8 * 1024 * 1024, ' ') + "}";
    ASSERT_TRUE(probe.publish("ktr218/T/M0/set", huge));
    std::vector<MqttCommand> got;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (MqttCommand& c : bridge.takeCommands())
                if (c.payload != "{}") got.push_back(std::move(c));
            return !got.empty();
        },
        20.0));
    EXPECT_EQ(got[0].module, "M0");
    EXPECT_EQ(got[0].payload.size(), MqttBridge::kMaxCommandBytes + 1);
    SetCommand command;
    std::string why;
    EXPECT_FALSE(ParseSetCommand(got[0].payload, &command, &why));
    EXPECT_EQ(why, "the command is too long");
    bridge.stop();
}

// A drain's states leave through an outbox that the network thread writes a batch at a time,
// only the newest of each topic in a batch. What reaches the broker keeps the order of the
// calls: a burst of one topic's states leaves as a few messages, the newest of each topic
// comes, an answer comes after the states published just before it (still in the outbox
// then), and the states published just before stop() are not lost with the end.
TEST(MqttBridgeOutbox, TheNewestStateOfEachTopicLeavesInTheOrderOfTheCalls) {
    ReadingBroker broker;
    MqttBridge bridge(Settings(broker.port()), -1);
    ASSERT_TRUE(Connected(bridge));
    auto payloads = [&](const std::string& topic) {
        std::vector<std::string> got;
        for (const auto& [t, payload] : broker.published())
            if (topic.empty() ? t.ends_with("/state") || t.ends_with("/result") : t == topic)
                got.push_back(payload);
        return got;
    };
    int next = 0;
    auto states = [&](int topics, int n) {
        for (int end = next + n; next < end; ++next)
            bridge.retain("ktr218/T/M" + std::to_string(next % topics) + "/state",
                          std::to_string(next));
    };
    const int burst = static_cast<int>(MqttBridge::kOutboxBatch);
    states(1, burst);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> got = payloads("");
            return !got.empty() && got.back() == std::to_string(burst - 1);
        },
        10.0));
    EXPECT_LE(payloads("").size(), 10u) << "a burst on one topic leaves as its newest states";
    states(3, burst * 3 + 7);
    const int beforeAnswer = next;
    bridge.send("ktr218/T/M0/set/result", "answer");
    states(3, 5);
    bridge.stop();
    ASSERT_TRUE(CameToTheEnd(broker));

    const std::vector<std::string> got = payloads("");
    std::vector<int> order;
    for (const std::string& p : got)
        order.push_back(p == "answer" ? beforeAnswer - 1 : std::stoi(p));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    const auto answer = std::find(got.begin(), got.end(), "answer");
    ASSERT_NE(answer, got.end());
    EXPECT_EQ(std::count(got.begin(), got.end(), "answer"), 1);
    for (int newest : {beforeAnswer - 3, beforeAnswer - 2, beforeAnswer - 1})
        EXPECT_NE(std::find(got.begin(), answer, std::to_string(newest)), answer) << newest;
    for (int newest : {next - 3, next - 2, next - 1})
        EXPECT_NE(std::find(answer, got.end(), std::to_string(newest)), got.end()) << newest;
}

// Every record reaches the records topic once, in order, many to a message and no message
// beyond its bound, the last ones too when the bridge stops right after them.
TEST(MqttBridgeOutbox, EveryRecordLeavesInOrderManyToAMessage) {
    ReadingBroker broker;
    MqttBridge bridge(Settings(broker.port()), -1);
    ASSERT_TRUE(Connected(bridge));
    const std::string pad(400, 'p');
    const int n = 1000; // about a dozen full messages
    for (int i = 0; i < n; ++i)
        bridge.record("{\"n\":" + std::to_string(i) + ",\"pad\":\"" + pad + "\"}");
    bridge.stop();
    ASSERT_TRUE(CameToTheEnd(broker));

    std::vector<int> got;
    std::size_t messages = 0;
    for (const auto& [topic, payload] : broker.published()) {
        if (topic != "ktr218/T/records") continue;
        ++messages;
        EXPECT_LE(payload.size(), MqttBridge::kRecordsMessageBytes);
        const Json records = Json::parse(payload, nullptr, false);
        ASSERT_TRUE(records.is_array()) << payload.substr(0, 80);
        for (const Json& r : records)
            got.push_back(r["n"].get<int>());
    }
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(got, expected);
    EXPECT_GE(messages, 12u);
    EXPECT_LT(messages, 100u);
}

struct Address {
    const char* text;
    bool taken;
    const char* host; // what the bridge connects to
    int port;         // 0: none given
};

void PrintTo(const Address& a, std::ostream* os) {
    *os << a.text;
}

const Address kAddresses[] = {
    {"broker.example", true, "broker.example", 0},
    {"broker.example:1884", true, "broker.example", 1884},
    {"mqtt_host.lan.", true, "mqtt_host.lan.", 0},
    {"10.0.0.7:8883", true, "10.0.0.7", 8883},
    {"::1", true, "::1", 0},
    {"[::1]", true, "::1", 0},
    {"[::1]:1883", true, "::1", 1883},
    {"fe80::1%eth0", true, "fe80::1%eth0", 0},
    {"[2001:db8::5]:65535", true, "2001:db8::5", 65535},
    {"[::1", false, "", 0},
    {"[::1]1883", false, "", 0},
    {"[::1]:", false, "", 0},
    {"[broker]:1883", false, "", 0},
    {"[]:1883", false, "", 0},
    {"::1::2", false, "", 0},
    {"1.2.3.4:5:6", false, "", 0},
    {"999.1.1.1", false, "", 0},
    {"host:0", false, "", 0},
    {"host:65536", false, "", 0},
    {"host:+80", false, "", 0},
    {"host:", false, "", 0},
    {":1883", false, "", 0},
    {"", false, "", 0},
    {"bad host", false, "", 0},
    {"-host", false, "", 0},
    {"a..b", false, "", 0},
    {"host/x", false, "", 0},
};

class BrokerAddress : public ::testing::TestWithParam<Address> {};

TEST_P(BrokerAddress, TakenOrRefusedWithAReason) {
    const Address& a = GetParam();
    std::string host, why;
    int port = -1;
    bool taken = ParseBrokerAddress(a.text, &host, &port, &why);
    ASSERT_EQ(taken, a.taken) << why;
    if (taken) {
        EXPECT_EQ(host, a.host);
        EXPECT_EQ(port, a.port);
    } else {
        EXPECT_FALSE(why.empty());
    }
}

std::string AddressName(const ::testing::TestParamInfo<Address>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.text; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Texts, BrokerAddress, ::testing::ValuesIn(kAddresses), AddressName);

} // namespace
