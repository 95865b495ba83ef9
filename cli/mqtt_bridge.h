#pragma once
// The monitor's link to an MQTT broker. A network thread of the bridge's own does the work,
// so that the polling never waits for the broker: it connects, and after a loss connects
// again with a pause that doubles from 1 s up to 30 s, for as long as it runs; it reads what
// the broker sends (commands, acknowledgements, the keep-alive's answers), sends the
// keep-alive, and writes what the socket could not take at once.
//
// A drain publishes thousands of retained messages a second. retain() only copies each into
// an outbox; the first of a batch wakes the network thread, which hands the batch to
// libmosquitto kHoldSeconds later (or at once when kOutboxBatch have come, or a records
// message is full). The polling thread thus spends no system call on a message, and the
// writing runs beside the next exchanges.
// Of each topic, only the newest message of a batch goes out: a retained message is its
// topic's present value, and the older ones would be replaced within the hold anyway. A
// broker spends the same on a small message as on a large one, so a drain's every record
// travels on <base>/records instead, many to a message (record()): a drain of 20,000 records
// a second from ten modules costs the broker about 1,300 messages a second, not 20,000.
// Answers (send()) are written from the calling thread, after what the outbox holds.
//
//   <base>/bridge               "online" when connected; "offline" as its last will, and
//                               when it stops cleanly (retained)
//   <base>/<module>/...         retained messages kept by retain(): every one is published
//                               again on each connection, so a broker that lost them (a
//                               restart without persistence) gets the newest again
//   <base>/records              every record, in order: a JSON array of the records that came
//                               within one batch (at most kRecordsMessageBytes), QoS 0, not
//                               retained; dropped while not connected, as answers are
//   <base>/+/set, <base>/+/run/set   subscribed: commands, queued for the polling thread (an
//                               empty message, which clears a retained one, is none)
//
// What is published within kHoldSeconds leaves in one go (the socket is corked meanwhile): a
// drain's messages reach the broker in a few large writes rather than one segment each, and
// the broker and its subscribers wake far less often.
//
// Messages go out only while connected: retained ones at QoS 0 (a connection's loss is made
// good by publishing them all again), records at QoS 0 (the record log keeps them all),
// answers at QoS 1. While not connected, only the newest retained message of each topic is
// kept, and answers and records are dropped.
//
// A broker that takes messages slower than they come (one that stops reading, say) holds a
// bounded part of the monitor's memory: at most kMaxQueuedMessages messages of at most
// kMaxQueuedBytes bytes are handed to libmosquitto and not yet written out (QoS 0) or
// acknowledged (QoS 1). Beyond that the newest retained message of each topic waits for room
// and answers and records are dropped; one line on stderr says so, once per connection.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

struct mosquitto;
struct mosquitto_message;

struct MqttSettings {
    std::string host;
    int port = 1883;
    std::string user;                      // "" : no user name
    std::string password;                  // "" : no password
    std::string cafile, certfile, keyfile; // TLS when cafile is given
    std::string clientId;
    int keepaliveSeconds = 30;
};

// A message on <base>/<module>/set.
struct MqttCommand {
    std::string module;
    std::string payload;   // a longer message than kMaxCommandBytes is cut one byte beyond it
    bool retained = false; // a retained message is an old command, never run
    bool run = false;      // on <base>/<module>/run/set: a sampling run's start or stop
};

class MqttBridge {
  public:
    static constexpr std::size_t kMaxWaitingCommands = 64;
    static constexpr std::size_t kMaxListedRefusals = 1024;
    static constexpr std::size_t kMaxCommandBytes = 256;
    static constexpr std::size_t kMaxQueuedMessages = 100;
    static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
    static constexpr double kFirstPause = 1.0, kLongestPause = 30.0;
    static constexpr double kHoldSeconds = 0.01;
    static constexpr std::size_t kOutboxBatch = 256, kMaxOutbox = 1024;
    // A records message's bytes at most (one record alone may be longer), and how many full
    // ones the outbox holds before the polling thread hands them over itself.
    static constexpr std::size_t kRecordsMessageBytes = 32 * 1024, kMaxOutboxRecords = 8;

    // wakeFd: a byte is written to it whenever a command has been queued or a connection
    // made (-1: none).
    MqttBridge(MqttSettings settings, int wakeFd);
    ~MqttBridge();
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Takes the settings: false, and *error, when libmosquitto refuses them (a TLS file it
    // cannot use, say). Nothing is sent yet.
    bool configure(std::string* error);
    // Starts the network thread for the topics under baseTopic (after configure()); false
    // when that is no valid topic.
    bool start(const std::string& baseTopic);
    // "offline" on the bridge topic, a clean disconnect, the thread ended (waits at most
    // boundSeconds for it: a connect under way may hang on an unreachable host).
    void stop(double boundSeconds = 3.0);

    const std::string& bridgeTopic() const { return bridgeTopic_; }
    bool connected() const { return connected_; }
    int connections() const { return connections_; } // successful connections so far

    // Keeps payload as the topic's retained message and publishes it while connected.
    void retain(const std::string& topic, const std::string& payload);
    // Publishes once, not retained, while connected; dropped otherwise.
    void send(const std::string& topic, const std::string& payload);
    // Adds a record (a JSON object) to the next message on <base>/records, while connected;
    // dropped otherwise.
    void record(const std::string& json);
    // The commands received since the last call, oldest first.
    std::vector<MqttCommand> takeCommands();
    // The commands refused since the last call because kMaxWaitingCommands were waiting (each
    // was answered on …/set/result already): at most kMaxListedRefusals of them, and in
    // *unlisted how many more there were.
    std::vector<MqttCommand> takeRefused(std::size_t* unlisted);

    // Messages handed to libmosquitto and not yet out, and their bytes (topic and payload).
    std::size_t queued();
    std::size_t queuedBytes();
    // Retained topics whose newest message waits for room.
    std::size_t waiting();
    // Answers and records messages dropped for want of room, and retained messages that
    // waited for room and were replaced by a newer one before they went out.
    long dropped() const { return dropped_; }

  private:
    // libmosquitto calls these from within the calls the bridge makes, always with mutex_ held.
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnPublish(mosquitto*, void* self, int mid);

    void run();
    int serve();
    void awaitSocket(int socket, int ms);
    bool pause(double seconds);
    void connectedNow();
    void received(const std::string& topic, const std::string& payload, bool retained);
    enum class Room { Bounded, Always };
    enum class Message { Retained, Answer, Records };
    bool publish(const std::string& topic, const std::string& payload, Message kind,
                 Room room = Room::Bounded);
    void published(int mid);
    void forgetUnwritten();
    void flushWaiting();
    void lost();
    void tell(const std::string& news);
    std::string where() const;
    void wakeUp();
    void wakeNetwork();
    int waitMs();
    double outboxDueAt();
    bool outboxDue();
    bool outboxEmpty() const;
    enum class Take { All, Due };
    void takeOutbox(Take take = Take::All);
    void markNewest(std::size_t count);
    void closeRecords(std::vector<std::string>* into);
    void retainNow(const std::string& topic, const std::string& payload);
    void hold();
    void release();

    MqttSettings settings_;
    std::string base_, bridgeTopic_, recordsTopic_;
    int wakeFd_;
    int networkWake_[2] = {-1, -1}; // a byte wakes the network thread's wait on the socket
    mosquitto* mosq_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopping_{false}, connected_{false}, finished_{false};
    std::atomic<int> connections_{0};
    // Every call into libmosquitto once started, and all below but the news.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::string> retained_;
    std::set<std::string> waiting_; // retained topics whose newest message is not handed over
    bool toldLoss_ = false;         // on this connection
    bool watchingWrites_ = false;   // the network thread waits for room on the socket
    std::vector<MqttCommand> commands_;
    std::vector<MqttCommand> refused_;
    std::size_t refusedUnlisted_ = 0;
    std::atomic<long> dropped_{0};
    // What libmosquitto holds of ours, by message id: bytes, and whether an acknowledgement
    // (QoS 1) or the write (QoS 0) ends it. Most messages are written before the call that
    // publishes them returns, and never listed: writtenNow_ is the id written within it.
    struct Handed {
        int mid;
        std::size_t bytes;
        bool acknowledged;
    };
    std::vector<Handed> handed_;
    std::size_t handedBytes_ = 0;
    bool publishing_ = false;
    bool held_ = false;    // the socket holds what is written until held_ ends
    double heldSince_ = 0; // seconds on the steady clock
    int writtenNow_ = 0;
    // Retained messages that retain() took while connected, for the network thread; the
    // strings keep their room from batch to batch. Locked after mutex_, never before it.
    struct Outgoing {
        std::string topic, payload;
    };
    std::mutex outboxMutex_;
    std::vector<Outgoing> outbox_, taken_; // taken_: the batch being handed over (mutex_)
    std::size_t outboxCount_ = 0;          // the first ones of outbox_ in use
    double outboxSince_ = 0;               // when the batch's first message came
    std::string records_;                  // the open records message: "[" and its records
    std::vector<std::string> fullRecords_; // records messages closed, oldest first
    // What takeOutbox() hands over (mutex_): the records messages, and which of the batch's
    // retained messages are their topic's newest.
    std::vector<std::string> takenRecords_;
    std::vector<char> newest_;
    std::unordered_set<std::string_view> seenTopics_;
    std::mutex newsMutex_;
    std::string lastNews_; // what was last told on stderr
};
