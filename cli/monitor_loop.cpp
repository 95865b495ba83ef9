#include "cli/monitor_loop.h"

#include "cli/args.h"
#include "cli/monitor_json.h"

#include "coordinator/ktr218.h"
#include "coordinator/record.h"
#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "orlix/services/params.h"
#include "platform/text.h"
#include "pumps/poller.h"
#include "vexa/associations.h"
#include "vexa/sysinfo.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace {

// How long the first poll waits for the broker (seconds).
constexpr double kFirstConnectionWait = 2.0;

volatile std::sig_atomic_t g_stop = 0;
int g_wakeWrite = -1;

void OnStopSignal(int) {
    g_stop = 1;
    char byte = 's';
    [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Note(const std::string& text) {
    std::fprintf(stderr, "orlix monitor: %s\n", text.c_str());
}

// What the loop sleeps on between polls: a signal or a queued command writes a byte to it.
class WakePipe {
  public:
    WakePipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    }
    ~WakePipe() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int writeFd() const { return fds_[1]; }
    // Until a byte comes or the time is up; what came is read away.
    void wait(double seconds) {
        pollfd p{fds_[0], POLLIN, 0};
        poll(&p, 1, static_cast<int>(seconds * 1000) + 1);
        char bytes[64];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

  private:
    int fds_[2];
};

// The link's wait function: a stop signal ends the wait under way by closing the link, so
// that the monitor ends at once, however long the exchange would still take.
void CloseLinkOnStop() {
    if (g_stop) Orlix_ZamZlacze();
}

void CatchStopSignals(int wakeFd) {
    g_stop = 0;
    g_wakeWrite = wakeFd;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN); // a broker or relay that went away is an error, not an end
}

// A topic level from the coordinator's serial text: trailing blanks dropped, and anything
// but letters, digits, '-', '_' and '.' made '_' (no '/', '+', '#').
std::string TopicLevel(const char* text) {
    std::string level(text);
    while (!level.empty() && level.back() == ' ')
        level.pop_back();
    for (char& c : level) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        if (!plain) c = '_';
    }
    return level.empty() ? "unnamed" : level;
}

std::string ResultText(int result, bool status) {
    if (status) return "instrument status " + std::to_string(result);
    return Orlix_TekstWyniku(ORLIX_CODE_RESULT, result);
}

class Monitor {
  public:
    explicit Monitor(const MonitorOptions& o) : o_(o), model_(o.pumps) {}
    int run();

  private:
    void loadAssociations();
    void tick();
    bool linkUsable();
    bool readCoordinator();
    bool between();
    void onRecord(const char* record);
    // Prints each change and, unless a record follows, publishes the module's new state.
    void onEvents(const std::vector<PumpEvent>& events, bool publish = true);
    ModuleLabel& labelFor(uint64_t identity);
    void publishModule(const PumpModule& m);
    void announce(const ModuleLabel& l);
    void runCommands();
    void runCommand(const MqttCommand& c);
    int send(const PumpModule& m, const SetCommand& c);
    void answer(const MqttCommand& c, int result, bool status, const std::string& text,
                const Json& given);
    const PumpModule* moduleByKey(const std::string& key) const;
    std::string topic(const std::string& key, const char* leaf) const;
    void print(const char* type, const Json& body);

    const MonitorOptions& o_;
    PumpModel model_;
    WakePipe wake_;
    std::unique_ptr<MqttBridge> bridge_;
    std::string coordinator_; // "" until its serial number has been read
    std::map<uint64_t, ModuleLabel> labels_;
    std::map<uint64_t, bool> shownOnline_; // availability last published
    std::set<uint64_t> ignored_;
    bool linkLost_ = false;
};

int Monitor::run() {
    CatchStopSignals(wake_.writeFd());
    Orlix_UstawFunkcjeCzekania(CloseLinkOnStop);
    if (o_.mqtt) {
        bridge_ = std::make_unique<MqttBridge>(o_.broker, wake_.writeFd());
        std::string error;
        if (!bridge_->configure(&error)) {
            Note("MQTT: " + error);
            return ORLIX_BAD_ARGUMENT;
        }
    }
    loadAssociations();
    double next = Now();
    while (!g_stop) {
        tick();
        next = std::max(next + o_.interval, Now());
        while (!g_stop && Now() < next) {
            wake_.wait(next - Now());
            runCommands();
        }
    }
    if (bridge_) bridge_->stop();
    return 0;
}

void Monitor::loadAssociations() {
    if (o_.associations.empty()) return;
    std::snprintf(SerialAssociatesFilePath, sizeof SerialAssociatesFilePath, "%s",
                  o_.associations.c_str());
    if (Vexa_ReadSerialAssociatesFile() != 0)
        Note("no association file " + o_.associations +
             ": modules are named by their serial numbers");
}

void Monitor::tick() {
    if (linkUsable() && (!coordinator_.empty() || readCoordinator())) {
        PollHooks hooks;
        hooks.between = [this](int) { return between(); };
        hooks.record = [this](const char* record) { onRecord(record); };
        Pumps_Poll(o_.coordinator, hooks, nullptr);
    }
    std::vector<PumpEvent> events;
    model_.tick(Now(), &events);
    onEvents(events);
}

// A lost link is opened again before the poll (the link keeps the pace of its attempts).
bool Monitor::linkUsable() {
    if (!Orlix_LaczeUtracone()) return true;
    if (!linkLost_) Note("the link is lost; opening it again");
    linkLost_ = true;
    if (Orlix_OdnowLacze() != 0) return false;
    Note("the link is back");
    linkLost_ = false;
    return true;
}

bool Monitor::readCoordinator() {
    char serial[16] = "";
    bool stopped = false;
    auto read = [&] { return Orlix_PodNumerSeryjny(o_.coordinator, serial); };
    if (Pumps_Retry(
            read, [this](int) { return between(); }, &stopped) != 0 ||
        stopped)
        return false;
    coordinator_ = TopicLevel(serial);
    if (!bridge_) return true;
    // The network thread takes no signal: they stop the polling, which stops the bridge.
    sigset_t stopSignals, old;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &old);
    bridge_->start(o_.topicRoot + "/" + coordinator_);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The queue waiting at start reaches a broker that answers at once record by record, not
    // only as each module's newest state.
    double until = Now() + kFirstConnectionWait;
    while (!bridge_->connected() && !g_stop && Now() < until)
        wake_.wait(until - Now());
    return true;
}

// Between two exchanges: the commands that came meanwhile, and a stop.
bool Monitor::between() {
    runCommands();
    return !g_stop;
}

void Monitor::onRecord(const char* record) {
    KTR218Record rec;
    if (KTR218_DecodeRecord(record, &rec) != 0) {
        Note("a record does not decode: " + Printable(record));
        return;
    }
    bool known = model_.find(rec.identity) != nullptr;
    std::vector<PumpEvent> events;
    const PumpModule* m = model_.onRecord(rec, Now(), &events);
    if (!m) {
        char serial[9];
        KTR218_MakeSerialText(rec.identity, serial);
        if (ignored_.size() < 1000 && ignored_.insert(rec.identity).second)
            Note(std::string("module ") + serial + " ignored: " +
                 std::to_string(PumpModel::kMaxModules) + " modules are followed already");
        return;
    }
    ModuleLabel& label = labelFor(rec.identity);
    label.time = UtcNow();
    if (!known) announce(label);
    onEvents(events, false); // what changed with this record, then the record
    print("record", ModuleStateJson(coordinator_, *m, label));
    publishModule(*m);
}

void Monitor::onEvents(const std::vector<PumpEvent>& events, bool publish) {
    for (const PumpEvent& e : events) {
        print("event", ModuleEventJson(coordinator_, e, labelFor(e.identity)));
        const PumpModule* m = model_.find(e.identity);
        if (publish && m) publishModule(*m);
    }
}

// A module's name in the topics is its serial text; a second module with the same text
// (identities that differ only in their low half) adds its identity.
ModuleLabel& Monitor::labelFor(uint64_t identity) {
    auto found = labels_.find(identity);
    if (found != labels_.end()) return found->second;
    ModuleLabel l;
    char serial[9];
    KTR218_MakeSerialText(identity, serial);
    l.serial = serial;
    l.key = serial;
    for (const auto& [other, label] : labels_) {
        if (label.key != l.key) continue;
        char identityText[17] = "";
        PutHexDigits(identityText, 16, identity);
        l.key = l.serial + "-" + identityText;
    }
    int index = Vexa_FindIndexForSerialNumber(serial);
    char full[257] = "", brief[33] = "";
    if (index >= 0) {
        Vexa_GetFullCommentFromIndex(index, full);
        Vexa_GetShortCommentFromIndex(index, brief);
    }
    l.name = index >= 0 ? full : std::string("KTR218user SN.:") + serial;
    l.comment = index >= 0 ? brief : "-";
    return labels_.emplace(identity, l).first->second;
}

void Monitor::publishModule(const PumpModule& m) {
    if (!bridge_) return;
    const ModuleLabel& l = labelFor(m.identity);
    bridge_->retain(topic(l.key, "state"), JsonText(ModuleStateJson(coordinator_, m, l)));
    bool online = !m.stale;
    auto shown = shownOnline_.find(m.identity);
    if (shown != shownOnline_.end() && shown->second == online) return;
    shownOnline_[m.identity] = online;
    bridge_->retain(topic(l.key, "availability"), online ? "online" : "offline");
}

void Monitor::announce(const ModuleLabel& l) {
    if (!bridge_ || !o_.discovery) return;
    for (const auto& [t, payload] :
         DiscoveryMessages(o_.discoveryPrefix, coordinator_, l, topic(l.key, "state"),
                           {bridge_->bridgeTopic(), topic(l.key, "availability")}))
        bridge_->retain(t, payload);
}

void Monitor::runCommands() {
    if (!bridge_) return;
    for (const MqttCommand& c : bridge_->takeCommands())
        runCommand(c);
}

// A command that is malformed, out of range, old (retained) or for a module not heard from
// is refused with result 1, before anything is sent.
void Monitor::runCommand(const MqttCommand& c) {
    SetCommand command;
    std::string why;
    Json given = nullptr;
    const PumpModule* m = nullptr;
    if (c.retained) {
        why = "a retained command is not run";
    } else if (ParseSetCommand(c.payload, &command, &why)) {
        given = SetCommandJson(command);
        m = moduleByKey(c.module);
        if (!m) why = "unknown module " + c.module;
    }
    if (!m) {
        answer(c, ORLIX_BAD_ARGUMENT, false, "bad argument: " + why, given);
        return;
    }
    int result = Pumps_RetryCommand([&] { return send(*m, command); });
    bool status = result != 0 && Orlix_WynikJestStatusem(result);
    answer(c, result, status, ResultText(result, status), given);
}

int Monitor::send(const PumpModule& m, const SetCommand& c) {
    int module = m.last.networkAddress;
    if (c.kind == SetCommand::Power)
        return KTR218_SendSetPowerOnOff(o_.coordinator, module, c.on ? '1' : '0');
    return KTR218_SendSetPointDouble(o_.coordinator, module, c.value);
}

void Monitor::answer(const MqttCommand& c, int result, bool status, const std::string& text,
                     const Json& given) {
    bridge_->send(topic(c.module, "set/result"),
                  JsonText(SetResultJson(result, status, text, given)));
    Json line;
    line["coordinator"] = coordinator_;
    line["module"] = c.module;
    line["command"] = given;
    line["result"] = result;
    line["status"] = status;
    line["text"] = text;
    print("command", line);
}

const PumpModule* Monitor::moduleByKey(const std::string& key) const {
    for (const auto& [identity, label] : labels_)
        if (label.key == key) return model_.find(identity);
    return nullptr;
}

std::string Monitor::topic(const std::string& key, const char* leaf) const {
    return o_.topicRoot + "/" + coordinator_ + "/" + key + "/" + leaf;
}

void Monitor::print(const char* type, const Json& body) {
    Json line;
    line["type"] = type;
    line.update(body);
    std::printf("%s\n", JsonText(line).c_str());
    std::fflush(stdout);
}

} // namespace

int RunMonitor(const MonitorOptions& options) {
    Monitor monitor(options);
    return monitor.run();
}
