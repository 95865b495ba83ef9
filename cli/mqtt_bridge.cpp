#include "cli/mqtt_bridge.h"

#include "cli/monitor_json.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kOnline[] = "online";
const char kOffline[] = "offline";
// Retained messages go out at QoS 0: a QoS 1 message the broker had not acknowledged when it
// went away would be sent again after the reconnection, after the newer state published then,
// and an old state would stay retained. What is lost with a connection is published again.
const int kRetainedQos = 0;
const int kQos = 1; // answers, the will, the subscription
// Records messages go at QoS 0 for the same reason: one sent again after a reconnection
// would bring old records after newer ones.
const int kRecordsQos = 0;
// The network thread looks at the keep-alive at least this often (milliseconds).
const int kKeepAliveLookMs = 500;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    if (!mosq_) return; // the network thread was left to a connect that hangs: it has them
    mosquitto_destroy(mosq_);
    for (int fd : networkWake_)
        if (fd >= 0) close(fd);
}

bool MqttBridge::configure(std::string* error) {
    InitLibraryOnce();
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!mosq_) return *error = "cannot make an MQTT client", false;
    if (networkWake_[0] < 0 && pipe2(networkWake_, O_CLOEXEC | O_NONBLOCK) != 0)
        return *error = "cannot make a pipe for the MQTT client", false;
    // Without it, what a release of the cork leaves short of a full segment waits for the
    // broker's acknowledgement of what went before: up to its delayed acknowledgement's 40 ms.
    int rc = mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    if (rc == MOSQ_ERR_SUCCESS && !settings_.user.empty())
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
    recordsTopic_ = base_ + "/records";
    if (mosquitto_will_set(mosq_, bridgeTopic_.c_str(), sizeof kOffline - 1, kOffline, kQos,
                           true) != MOSQ_ERR_SUCCESS)
        return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Connects, serves the connection until it ends, pauses, and again; the pause doubles after
// each failure and starts from the first one after a connection the broker accepted. A
// connect is made without mutex_ (it may take long): while not connected, nothing else calls
// libmosquitto.
void MqttBridge::run() {
    double pauseSeconds = kFirstPause;
    bool first = true;
    while (!stopping_) {
        int seen = connections_;
        int rc = first ? mosquitto_connect(mosq_, settings_.host.c_str(), settings_.port,
                                           settings_.keepaliveSeconds)
                       : mosquitto_reconnect(mosq_);
        first = false;
        if (rc == MOSQ_ERR_SUCCESS) rc = serve();
        {
            // From here on no publish calls libmosquitto, and none is under way.
            std::lock_guard<std::mutex> lock(mutex_);
            connected_ = false;
            takeOutbox(); // kept for the next connection
        }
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

// The open connection until it ends: what the broker sends is read as it comes, what waits
// for room on the socket is written when there is room, the keep-alive is sent when due.
int MqttBridge::serve() {
    for (;;) {
        int socket = -1, waitMs = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stopped before the broker accepted the connection (stop() ends an accepted one).
            if (stopping_ && !connected_) mosquitto_disconnect(mosq_);
            socket = mosquitto_socket(mosq_);
            if (socket < 0) return MOSQ_ERR_NO_CONN;
            watchingWrites_ = mosquitto_want_write(mosq_);
            waitMs = this->waitMs();
        }
        awaitSocket(socket, waitMs);
        std::lock_guard<std::mutex> lock(mutex_);
        if (mosquitto_socket(mosq_) != socket) continue; // closed meanwhile by stop()
        // A batch has waited its hold already: it leaves as soon as it is written.
        if (outboxDue()) takeOutbox(Take::Due), release();
        if (held_ && Now() >= heldSince_ + kHoldSeconds) release();
        int rc = mosquitto_loop(mosq_, 0, 1);
        if (rc != MOSQ_ERR_SUCCESS) return rc;
        if (connected_) flushWaiting(); // what was written out meanwhile made room
    }
}

// Milliseconds until the held messages or the outbox's batch are due, or until it is time to
// look at the keep-alive (mutex_ held).
int MqttBridge::waitMs() {
    double due = held_ ? heldSince_ + kHoldSeconds : -1;
    if (const double batch = outboxDueAt(); batch >= 0)
        due = due < 0 ? batch : std::min(due, batch);
    if (due < 0) return kKeepAliveLookMs;
    return std::clamp(static_cast<int>((due - Now()) * 1000) + 1, 0, kKeepAliveLookMs);
}

// When the outbox's batch is due on the steady clock: once it has waited its hold, at once
// (0) when it is large enough or a records message is full; -1 while the outbox is empty.
double MqttBridge::outboxDueAt() {
    std::lock_guard<std::mutex> lock(outboxMutex_);
    if (outboxEmpty()) return -1;
    if (outboxCount_ >= kOutboxBatch || !fullRecords_.empty()) return 0;
    return outboxSince_ + kHoldSeconds;
}

bool MqttBridge::outboxEmpty() const { // outboxMutex_ held
    return outboxCount_ == 0 && records_.empty() && fullRecords_.empty();
}

bool MqttBridge::outboxDue() {
    const double due = outboxDueAt();
    return due >= 0 && Now() >= due;
}

// What the outbox holds (mutex_ held): the records messages, then of each retained topic its
// newest message, in the order they came, as retain() took them before. The outbox's strings
// keep their room for the next batch. Take::Due leaves a records message that is still open
// until it has waited its hold: a full one that made the batch due takes no other with it.
void MqttBridge::takeOutbox(Take take) {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        std::swap(outbox_, taken_);
        count = outboxCount_;
        outboxCount_ = 0;
        takenRecords_.swap(fullRecords_);
        if (!records_.empty() && (take == Take::All || Now() >= outboxSince_ + kHoldSeconds))
            closeRecords(&takenRecords_);
    }
    for (const std::string& records : takenRecords_)
        if (connected_ && !publish(recordsTopic_, records, Message::Records)) lost();
    takenRecords_.clear();
    markNewest(count);
    for (std::size_t i = 0; i < count; ++i)
        if (newest_[i]) retainNow(taken_[i].topic, taken_[i].payload);
}

// The open records message ends and joins *into (outboxMutex_ held).
void MqttBridge::closeRecords(std::vector<std::string>* into) {
    records_ += ']';
    into->push_back(std::move(records_));
    records_.clear();
}

// Which of the first count messages of taken_ are the newest of their topic (mutex_ held).
void MqttBridge::markNewest(std::size_t count) {
    newest_.assign(count, 0);
    seenTopics_.clear();
    for (std::size_t i = count; i-- > 0;)
        newest_[i] = seenTopics_.insert(taken_[i].topic).second;
}

// Until the broker sends something, the socket takes more (while a write waits for room), a
// wake-up comes, or ms have passed.
void MqttBridge::awaitSocket(int socket, int ms) {
    short events = POLLIN;
    if (watchingWrites_) events |= POLLOUT;
    pollfd p[2] = {{socket, events, 0}, {networkWake_[0], POLLIN, 0}};
    if (poll(p, 2, ms) <= 0 || !(p[1].revents & POLLIN)) return;
    char bytes[64];
    while (read(networkWake_[0], bytes, sizeof bytes) > 0) {
    }
}

// The socket holds what is written from now on, until release() or a full segment; the network
// thread releases it kHoldSeconds later (mutex_ held).
void MqttBridge::hold() {
    if (held_) return;
    int one = 1, socket = mosquitto_socket(mosq_);
    if (socket < 0 || setsockopt(socket, IPPROTO_TCP, TCP_CORK, &one, sizeof one) != 0) return;
    held_ = true;
    heldSince_ = Now();
    wakeNetwork(); // to wait no longer than the hold
}

// What the socket holds goes out now (mutex_ held).
void MqttBridge::release() {
    if (!held_) return;
    held_ = false;
    int zero = 0, socket = mosquitto_socket(mosq_);
    if (socket >= 0) setsockopt(socket, IPPROTO_TCP, TCP_CORK, &zero, sizeof zero);
}

void MqttBridge::wakeNetwork() {
    char byte = 'w';
    [[maybe_unused]] ssize_t n = write(networkWake_[1], &byte, 1); // a full pipe wakes anyway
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
        // A clean end sends no will: this message must go out even when room is short. The
        // disconnect follows it out, now or, when the socket is full, by the network thread.
        takeOutbox();
        if (connected_) {
            publish(bridgeTopic_, kOffline, Message::Retained, Room::Always);
            release();
            mosquitto_disconnect(mosq_);
        }
        stopping_ = true;
    }
    wakeNetwork();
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

// Hands the message to libmosquitto unless what it holds of ours is at the bound already
// (mutex_ held). Outside libmosquitto's callbacks it is written at once, as far as the
// socket takes it; what remains is the network thread's to write.
bool MqttBridge::publish(const std::string& topic, const std::string& payload, Message kind,
                         Room room) {
    const std::size_t bytes = topic.size() + payload.size();
    if (room == Room::Bounded && !handed_.empty() &&
        (handed_.size() >= kMaxQueuedMessages || handedBytes_ + bytes > kMaxQueuedBytes))
        return false;
    int mid = 0;
    const bool retain = kind == Message::Retained;
    const int qos = retain ? kRetainedQos : kind == Message::Records ? kRecordsQos : kQos;
    hold();
    publishing_ = true;
    writtenNow_ = 0;
    const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    publishing_ = false;
    if (rc != MOSQ_ERR_SUCCESS) return false;
    if (qos == 0 && writtenNow_ == mid) return true;
    auto it = std::find_if(handed_.begin(), handed_.end(),
                           [mid](const Handed& h) { return h.mid == mid; });
    if (it == handed_.end()) {
        handed_.push_back(Handed{mid, bytes, qos > 0});
    } else {
        handedBytes_ -= it->bytes;
        *it = Handed{mid, bytes, qos > 0};
    }
    handedBytes_ += bytes;
    if (!watchingWrites_ && mosquitto_want_write(mosq_)) wakeNetwork();
    return true;
}

// Written out (QoS 0) or acknowledged (QoS 1): libmosquitto holds the message no longer.
void MqttBridge::published(int mid) {
    auto it = std::find_if(handed_.begin(), handed_.end(),
                           [mid](const Handed& h) { return h.mid == mid; });
    if (it == handed_.end()) {
        if (publishing_) writtenNow_ = mid;
        return;
    }
    handedBytes_ -= it->bytes;
    handed_.erase(it);
}

// A new connection: the QoS 0 messages not written died with the old one; those at QoS 1
// are sent again by libmosquitto and still wait for their acknowledgement.
void MqttBridge::forgetUnwritten() {
    std::erase_if(handed_, [](const Handed& h) { return !h.acknowledged; });
    handedBytes_ = 0;
    for (const Handed& h : handed_)
        handedBytes_ += h.bytes;
}

// The waiting retained messages, while there is room (mutex_ held, connected).
void MqttBridge::flushWaiting() {
    while (!waiting_.empty()) {
        auto topic = waiting_.begin();
        if (!publish(*topic, retained_[*topic], Message::Retained)) return;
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

// While connected, the message joins the outbox, for the network thread; the first of a
// batch wakes it, and so does a full batch. A full outbox is emptied here.
void MqttBridge::retain(const std::string& topic, const std::string& payload) {
    if (connected_) {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        if (outboxCount_ < kMaxOutbox) {
            if (outboxCount_ == outbox_.size()) outbox_.emplace_back();
            const bool first = outboxEmpty();
            Outgoing& o = outbox_[outboxCount_++];
            o.topic.assign(topic);
            o.payload.assign(payload);
            if (first) outboxSince_ = Now();
            if (first || outboxCount_ == kOutboxBatch) wakeNetwork();
            return;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    takeOutbox();
    retainNow(topic, payload);
}

// While connected, the record joins the open records message, which is closed (and due at
// once) when the next would make it longer than kRecordsMessageBytes. Should the network
// thread fall behind by kMaxOutboxRecords messages, the outbox is emptied here.
void MqttBridge::record(const std::string& json) {
    if (!connected_) return;
    {
        std::lock_guard<std::mutex> lock(outboxMutex_);
        if (!records_.empty() && records_.size() + json.size() + 2 > kRecordsMessageBytes)
            closeRecords(&fullRecords_), wakeNetwork();
        const bool first = outboxEmpty();
        if (records_.empty()) records_.reserve(kRecordsMessageBytes);
        records_ += records_.empty() ? '[' : ',';
        records_ += json;
        if (first) outboxSince_ = Now(), wakeNetwork();
        if (fullRecords_.size() < kMaxOutboxRecords) return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    takeOutbox();
}

// While nothing waits, the message goes out at once, in the order of the calls (mutex_ held).
void MqttBridge::retainNow(const std::string& topic, const std::string& payload) {
    retained_[topic] = payload;
    if (!connected_) return;
    if (waiting_.empty() && publish(topic, payload, Message::Retained)) return;
    if (!waiting_.insert(topic).second) lost(); // the older message never went out
    flushWaiting();
}

void MqttBridge::send(const std::string& topic, const std::string& payload) {
    std::lock_guard<std::mutex> lock(mutex_);
    takeOutbox(); // the states before their answer
    if (!connected_) return;
    if (!waiting_.empty() || !publish(topic, payload, Message::Answer)) lost();
    release(); // an answer is awaited
}

std::size_t MqttBridge::queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handed_.size();
}

std::size_t MqttBridge::queuedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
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
    takeOutbox(); // into retained_, all published below
    connected_ = true;
    held_ = false; // a new socket
    ++connections_;
    forgetUnwritten();
    toldLoss_ = false;
    publish(bridgeTopic_, kOnline, Message::Retained, Room::Always);
    for (const auto& [topic, payload] : retained_)
        waiting_.insert(topic);
    flushWaiting();
    mosquitto_subscribe(mosq_, nullptr, (base_ + "/+/set").c_str(), kQos);
    mosquitto_subscribe(mosq_, nullptr, (base_ + "/+/run/set").c_str(), kQos);
    release(); // the subscriptions go out at once: commands may follow soon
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
    if (commands_.size() >= kMaxWaitingCommands) {
        Json answer = SetResultJson(1, false, "bad argument: too many commands waiting", nullptr);
        if (connected_ && !publish(topic + "/result", JsonText(answer), Message::Answer)) lost();
        if (refused_.size() < kMaxListedRefusals)
            refused_.push_back(MqttCommand{module, "", retained, run});
        else
            ++refusedUnlisted_;
        wakeUp();
        return;
    }
    commands_.push_back(MqttCommand{module, payload, retained, run});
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
