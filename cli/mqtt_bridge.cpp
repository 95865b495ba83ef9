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

// A command is refused as too long by what the bridge keeps of it.
static_assert(MqttBridge::kMaxCommandBytes == kMaxSetPayload);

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
    mosquitto_publish_callback_set(mosq_, OnPublish);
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
        while (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(mosq_, 100, 1);
            std::lock_guard<std::mutex> lock(mutex_);
            if (connected_) flushWaiting(); // what was written out meanwhile made room
        }
        connected_ = false;
        if (stopping_) break;
        if (connections_ > seen) pauseSeconds = kFirstPause;
        if (rc != MOSQ_ERR_CONN_REFUSED) // a refusal has been told by OnConnect
            tell("broker " + where() + " unreachable (" + mosquitto_strerror(rc) +
                 "), trying again");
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
        // A clean end sends no will: this message must go out even when room is short.
        if (connected_) publish(bridgeTopic_, kOffline, true, Room::Always);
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

// Hands the message to libmosquitto unless what it holds of ours is at the bound already.
bool MqttBridge::publish(const std::string& topic, const std::string& payload, bool retain,
                         Room room) {
    const std::size_t bytes = topic.size() + payload.size();
    std::lock_guard<std::mutex> lock(handedMutex_); // before the callback can report the mid
    if (room == Room::Bounded && !handed_.empty() &&
        (handed_.size() >= kMaxQueuedMessages || handedBytes_ + bytes > kMaxQueuedBytes))
        return false;
    int mid = 0;
    const int qos = retain ? kRetainedQos : kQos;
    if (mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), qos, retain) != MOSQ_ERR_SUCCESS)
        return false;
    auto [it, added] = handed_.try_emplace(mid, Handed{bytes, qos > 0});
    if (!added) {
        handedBytes_ -= it->second.bytes;
        it->second = Handed{bytes, qos > 0};
    }
    handedBytes_ += bytes;
    return true;
}

// Written out (QoS 0) or acknowledged (QoS 1): libmosquitto holds the message no longer.
void MqttBridge::published(int mid) {
    std::lock_guard<std::mutex> lock(handedMutex_);
    auto it = handed_.find(mid);
    if (it == handed_.end()) return;
    handedBytes_ -= it->second.bytes;
    handed_.erase(it);
}

// A new connection: the QoS 0 messages not written died with the old one; those at QoS 1
// are sent again by libmosquitto and still wait for their acknowledgement.
void MqttBridge::forgetUnwritten() {
    std::lock_guard<std::mutex> lock(handedMutex_);
    for (auto it = handed_.begin(); it != handed_.end();) {
        if (it->second.acknowledged) {
            ++it;
            continue;
        }
        handedBytes_ -= it->second.bytes;
        it = handed_.erase(it);
    }
}

// The waiting retained messages, while there is room (mutex_ held, connected).
void MqttBridge::flushWaiting() {
    while (!waiting_.empty()) {
        auto topic = waiting_.begin();
        if (!publish(*topic, retained_[*topic], true)) return;
        waiting_.erase(topic);
    }
}

// A message that never goes out: an answer dropped, or a retained one replaced before it
// went out. Told once per connection (mutex_ held).
void MqttBridge::lost() {
    ++dropped_;
    if (toldLoss_) return;
    toldLoss_ = true;
    tell("the broker takes messages slower than they come: only the newest retained message "
         "of each topic waits, answers are dropped");
}

void MqttBridge::retain(const std::string& topic, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    retained_[topic] = payload;
    if (!connected_) return;
    if (!waiting_.insert(topic).second) lost(); // the older message never went out
    flushWaiting();
}

void MqttBridge::send(const std::string& topic, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connected_) return;
    if (!waiting_.empty() || !publish(topic, payload, false)) lost();
}

std::size_t MqttBridge::queued() {
    std::lock_guard<std::mutex> lock(handedMutex_);
    return handed_.size();
}

std::size_t MqttBridge::queuedBytes() {
    std::lock_guard<std::mutex> lock(handedMutex_);
    return handedBytes_;
}

std::size_t MqttBridge::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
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
        forgetUnwritten();
        toldLoss_ = false;
        publish(bridgeTopic_, kOnline, true, Room::Always);
        for (const auto& [topic, payload] : retained_)
            waiting_.insert(topic);
        flushWaiting();
    }
    mosquitto_subscribe(mosq_, nullptr, (base_ + "/+/set").c_str(), kQos);
    mosquitto_subscribe(mosq_, nullptr, (base_ + "/+/run/set").c_str(), kQos);
    tell("connected to the broker " + where());
    wakeUp();
}

// HOST:PORT, an IPv6 address in brackets.
std::string MqttBridge::where() const {
    const std::string& host = settings_.host;
    return (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" +
           std::to_string(settings_.port);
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
        if (connected_ && !publish(topic + "/result", JsonText(answer), false)) lost();
        if (refused_.size() < kMaxListedRefusals)
            refused_.push_back(MqttCommand{module, "", retained, run});
        else
            ++refusedUnlisted_;
        lock.unlock();
        wakeUp();
        return;
    }
    commands_.push_back(MqttCommand{module, payload, retained, run});
    lock.unlock();
    wakeUp();
}

// One line on stderr when the bridge's situation changes.
void MqttBridge::tell(const std::string& news) {
    std::lock_guard<std::mutex> lock(newsMutex_);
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

// A message longer than a command may be is refused as too long by its first bytes beyond
// the bound: the rest is never copied.
void MqttBridge::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    if (!message || !message->topic) return;
    std::size_t length = message->payload && message->payloadlen > 0
                             ? static_cast<std::size_t>(message->payloadlen)
                             : 0;
    std::string payload(static_cast<const char*>(message->payload),
                        std::min(length, kMaxCommandBytes + 1));
    static_cast<MqttBridge*>(self)->received(message->topic, payload, message->retain);
}

void MqttBridge::OnPublish(mosquitto*, void* self, int mid) {
    static_cast<MqttBridge*>(self)->published(mid);
}
