#include "cli/mqtt_bridge.h"

#include "cli/monitor_json.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

const char kOnline[] = "online";
const char kOffline[] = "offline";
// Retained messages go out at QoS 0: a QoS 1 message the broker had not acknowledged when it
// went away would be sent again after the reconnection, after the newer state published then,
// and an old state would stay retained. What is lost with a connection is published again.
const int kRetainedQos = 0;
const int kQos = 1; // answers, the will, the subscription

void InitLibraryOnce() {
    static const int init = mosquitto_lib_init();
    (void)init;
}

const char* OrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

MqttBridge::MqttBridge(MqttSettings settings, int wakeFd)
    : settings_(std::move(settings)), wakeFd_(wakeFd) {}

MqttBridge::~MqttBridge() {
    stop();
    if (mosq_) mosquitto_destroy(mosq_);
}

bool MqttBridge::configure(std::string* error) {
    InitLibraryOnce();
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!mosq_) return *error = "cannot make an MQTT client", false;
    mosquitto_threaded_set(mosq_, true); // the network thread is ours, not the library's
    int rc = MOSQ_ERR_SUCCESS;
    if (!settings_.user.empty())
        rc = mosquitto_username_pw_set(mosq_, settings_.user.c_str(), OrNull(settings_.password));
    if (rc == MOSQ_ERR_SUCCESS && !settings_.cafile.empty())
        rc = mosquitto_tls_set(mosq_, settings_.cafile.c_str(), nullptr, OrNull(settings_.certfile),
                               OrNull(settings_.keyfile), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return *error = mosquitto_strerror(rc), false;
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
    mosquitto_message_callback_set(mosq_, OnMessage);
    return true;
}

bool MqttBridge::start(const std::string& baseTopic) {
    if (!mosq_ || thread_.joinable()) return false;
    base_ = baseTopic;
    bridgeTopic_ = base_ + "/bridge";
    if (mosquitto_will_set(mosq_, bridgeTopic_.c_str(), sizeof kOffline - 1, kOffline, kQos,
                           true) != MOSQ_ERR_SUCCESS)
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Connects, serves the connection until it ends, pauses, and again; the pause doubles after
// each failure and starts from the first one after a connection the broker accepted.
void MqttBridge::run() {
    double pauseSeconds = kFirstPause;
    bool first = true;
    while (!stopping_) {
        int seen = connections_;
        int rc = first ? mosquitto_connect(mosq_, settings_.host.c_str(), settings_.port,
                                           settings_.keepaliveSeconds)
                       : mosquitto_reconnect(mosq_);
        first = false;
        while (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop(mosq_, 100, 1);
        connected_ = false;
        if (stopping_) break;
        if (connections_ > seen) pauseSeconds = kFirstPause;
        if (rc != MOSQ_ERR_CONN_REFUSED) // a refusal has been told by OnConnect
            tell("broker " + settings_.host + ":" + std::to_string(settings_.port) +
                 " unreachable (" + mosquitto_strerror(rc) + "), trying again");
        if (!pause(pauseSeconds)) break;
        pauseSeconds = std::min(pauseSeconds * 2, kLongestPause);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    wake_.notify_all();
}

bool MqttBridge::pause(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                   [this] { return stopping_.load(); });
    return !stopping_;
}

void MqttBridge::stop(double boundSeconds) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connected_) publish(bridgeTopic_, kOffline, true); // a clean end sends no will
        stopping_ = true;
    }
    mosquitto_disconnect(mosq_); // the network thread sends it after the message above
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.notify_all();
    bool done = wake_.wait_for(lock, std::chrono::duration<double>(boundSeconds),
                               [this] { return finished_.load(); });
    lock.unlock();
    if (done) {
        thread_.join();
        return;
    }
    // A connect still hangs on a silent host: the process ends without waiting for it.
    thread_.detach();
    mosq_ = nullptr;
}

void MqttBridge::publish(const std::string& topic, const std::string& payload, bool retain) {
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), retain ? kRetainedQos : kQos, retain);
}

void MqttBridge::retain(const std::string& topic, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    retained_[topic] = payload;
    if (connected_) publish(topic, payload, true);
}

void MqttBridge::send(const std::string& topic, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connected_) publish(topic, payload, false);
}

std::vector<MqttCommand> MqttBridge::takeCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MqttCommand> taken;
    taken.swap(commands_);
    return taken;
}

std::vector<MqttCommand> MqttBridge::takeRefused(std::size_t* unlisted) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MqttCommand> taken;
    taken.swap(refused_);
    *unlisted = refusedUnlisted_;
    refusedUnlisted_ = 0;
    return taken;
}

// Everything retained goes out again: the broker may have lost it while the bridge was away.
void MqttBridge::connectedNow() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connected_ = true;
        ++connections_;
        publish(bridgeTopic_, kOnline, true);
        for (const auto& [topic, payload] : retained_)
            publish(topic, payload, true);
    }
    mosquitto_subscribe(mosq_, nullptr, (base_ + "/+/set").c_str(), kQos);
    mosquitto_subscribe(mosq_, nullptr, (base_ + "/+/run/set").c_str(), kQos);
    tell("connected to the broker " + settings_.host + ":" + std::to_string(settings_.port));
    wakeUp();
}

void MqttBridge::wakeUp() {
    if (wakeFd_ < 0) return;
    char byte = 'c';
    [[maybe_unused]] ssize_t n = write(wakeFd_, &byte, 1); // a full pipe is awake already
}

void MqttBridge::received(const std::string& topic, const std::string& payload, bool retained) {
    const std::string head = base_ + "/", tail = "/set";
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0)
        return;
    std::string module = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    const std::string runLevel = "/run";
    bool run = module.size() > runLevel.size() &&
               module.compare(module.size() - runLevel.size(), runLevel.size(), runLevel) == 0;
    if (run) module.resize(module.size() - runLevel.size());
    // An empty message is no command: it is how a retained one is cleared.
    if (module.find('/') != std::string::npos || payload.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (commands_.size() >= kMaxWaitingCommands) {
        Json answer = SetResultJson(1, false, "bad argument: too many commands waiting", nullptr);
        if (connected_) publish(topic + "/result", JsonText(answer), false);
        if (refused_.size() < kMaxWaitingCommands)
            refused_.push_back(MqttCommand{module, "", retained, run});
        lock.unlock();
        wakeUp();
        return;
    }
    commands_.push_back(MqttCommand{module, payload, retained, run});
    lock.unlock();
    wakeUp();
}

// One line on stderr when the bridge's situation changes (network thread only).
void MqttBridge::tell(const std::string& news) {
    if (news != lastNews_) std::fprintf(stderr, "orlix monitor: %s\n", news.c_str());
    lastNews_ = news;
}

void MqttBridge::OnConnect(mosquitto*, void* self, int rc) {
    auto* bridge = static_cast<MqttBridge*>(self);
    if (rc == 0) {
        bridge->connectedNow();
        return;
    }
    bridge->tell(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
}

void MqttBridge::OnDisconnect(mosquitto*, void* self, int) {
    static_cast<MqttBridge*>(self)->connected_ = false;
}

void MqttBridge::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    if (!message || !message->topic) return;
    std::string payload(static_cast<const char*>(message->payload),
                        message->payload ? static_cast<std::size_t>(message->payloadlen) : 0);
    static_cast<MqttBridge*>(self)->received(message->topic, payload, message->retain);
}
