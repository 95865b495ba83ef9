#include "cli/monitor_loop.h"

#include "cli/args.h"
#include "cli/module_state_text.h"
#include "cli/monitor_json.h"
#include "cli/run_json.h"

#include "coordinator/ktr218.h"
#include "coordinator/record.h"
#include "orlix/link/frame.h"
#include "orlix/link/transport.h"
#include "orlix/services/identify.h"
#include "orlix/services/params.h"
#include "platform/text.h"
#include "platform/utility.h"
#include "platform/winpath.h"
#include "pumps/poller.h"
#include "pumps/run_service.h"
#include "pumps/station.h"
#include "vexa/associations.h"
#include "vexa/sysinfo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#ifdef _WIN32
#include "cli/console_stop.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// How long the first poll waits for the broker (seconds).
constexpr double kFirstConnectionWait = 2.0;
// Standard output is written in whole lines, at the end of each tick and of each command, and
// meanwhile whenever this much waits or the oldest waiting line is this old: a drain prints
// thousands of lines a second.
constexpr std::size_t kOutputChunk = 16 * 1024;
constexpr double kOutputDelay = 0.1;
// What a command refused for a full queue is told (the bridge answers it on …/set/result).
const char kTooManyCommands[] = "bad argument: too many commands waiting";

volatile std::sig_atomic_t g_stop = 0;

#ifndef _WIN32
int g_wakeWrite = -1;

void OnStopSignal(int) {
    g_stop = 1;
    char byte = 's';
    [[maybe_unused]] ssize_t n = write(g_wakeWrite, &byte, 1);
}
#endif

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Note(const std::string& text) {
    std::fprintf(stderr, "orlix monitor: %s\n", text.c_str());
}

#ifdef _WIN32
// Ctrl+C, Ctrl+Break and the console's closing stop the monitor and wake its sleep.
class WakePipe {
  public:
    int writeFd() const { return -1; }
    void wait(double seconds) { ConsoleStop_Wait(seconds); }
};

void CatchStopSignals(int) {
    g_stop = 0;
    ConsoleStop_Catch(&g_stop);
}
#else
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
#endif

// The link's wait function: a stop signal ends the wait under way by closing the link, so
// that the monitor ends at once, however long the exchange would still take.
void CloseLinkOnStop() {
    if (g_stop) Orlix_ZamZlacze();
}

#ifndef _WIN32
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
#endif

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
    explicit Monitor(const MonitorOptions& o) : o_(o), station_(o.pumps) {
        for (int& shown : shownOnline_)
            shown = -1;
    }
    int run();

  private:
    bool stopped() const { return g_stop || outputGone_; }
    void loadAssociations();
    void openLog();
    void tick();
    bool linkUsable();
    bool readCoordinator(bool* halted);
    void notePoll(PollEnd end, int typeCode);
    bool between();
    void onRecord(const char* record);
    // Prints each change and, unless a record follows, publishes the module's new state.
    void showChanges(const StationChange& c, bool publish);
    void showLog(const StationChange& c);
    ModuleLabel label(int index) const;
    // state: the module's state as printed, when it was made already.
    void publishModule(int index, const std::string* state = nullptr);
    void announce(const ModuleLabel& l);
    void announceCoordinator();
    void publishInfo();
    bool takeCommands();
    void runCommandsUntil(double due);
    void runOneCommand(double due);
    void runCommand(const MqttCommand& c);
    int send(const PumpModule& m, const SetCommand& c);
    void answer(const MqttCommand& c, int result, bool status, const std::string& text,
                const Json& given);
    void printCommand(const std::string& module, const Json& given, int result, bool status,
                      const std::string& text);
    std::string topic(const std::string& key, const char* leaf) const;
    const std::string& stateText(int index);
    const std::string& stateTopic(int index);
    void print(const char* type, const Json& body);
    void printState(const std::string& state);
    void lineAdded();
    void flushOutput();
    void openRuns();
    void feedRuns(const StationChange& c, bool record);
    void endRunsTick();
    void publishRun(long long id);
    void runRunCommand(const MqttCommand& c);
    int startOrStop(const MqttCommand& c, long long* id, std::string* why);

    const MonitorOptions& o_;
    Station station_;
    WakePipe wake_;
    std::unique_ptr<MqttBridge> bridge_;
    std::string coordinator_;               // "" until its serial number has been read
    CoordinatorInfo info_;                  // as <base>/<coordinator>/bridge/info tells it
    int shownOnline_[Station::kMaxModules]; // availability last published, -1 none
    std::set<uint64_t> ignored_;
    std::deque<MqttCommand> waiting_;      // taken from the bridge, not run yet
    PollEnd pollFound_ = PollEnd::Drained; // what the last poll found at the address
    bool linkLost_ = false;
    bool outputGone_ = false;
    RunService runs_;
    std::string output_;                            // whole lines not yet written
    double outputSince_ = 0;                        // when the oldest of them was added
    std::string state_;                             // the last state made by stateText()
    std::string heads_[Station::kMaxModules];       // what names each module, as JSON members
    std::string stateTopics_[Station::kMaxModules]; // its retained state's topic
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
    openLog();
    output_.reserve(2 * kOutputChunk);
    double next = Now();
    while (!stopped()) {
        tick();
        flushOutput();
        next = std::max(next + o_.interval, Now());
        while (!stopped() && Now() < next) {
            if (!takeCommands()) wake_.wait(next - Now());
            runCommandsUntil(next);
            flushOutput();
        }
    }
    flushOutput();
    if (bridge_) bridge_->stop();
    station_.closeLog();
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

// The folder is made with its parents, as a fresh machine may lack them; whether the files
// can be written is told with the first record.
void Monitor::openLog() {
    if (!o_.log || o_.logDir.empty()) return;
    char host[4096];
    std::error_code ignored;
    if (MapWindowsPath(o_.logDir.c_str(), host, sizeof host) == 0)
        std::filesystem::create_directories(host, ignored);
    station_.setLogDirectory(o_.logDir);
    station_.setLogDialect(o_.csvDialect);
    station_.logNote(RecordLogNote::MonitorStart, -1,
                     std::string("orlix monitor ") + kMonitorVersion, WallClock());
}

void Monitor::tick() {
    bool halted = false;
    if (linkUsable() && (!coordinator_.empty() || readCoordinator(&halted))) {
        PollHooks hooks;
        hooks.between = [this](int) { return between(); };
        hooks.record = [this](const char* record) { onRecord(record); };
        PollReport report;
        Pumps_Poll(o_.coordinator, hooks, &report);
        if (!Orlix_LaczeUtracone()) notePoll(report.end, report.typeCode); // a lost link is told
    } else if (!halted && !linkLost_ && !Orlix_LaczeUtracone()) {
        notePoll(PollEnd::NoCoordinator, 0);
    }
    const StationChange& c = station_.tick(Now(), WallClock());
    feedRuns(c, false);
    showChanges(c, true);
    showLog(c);
    endRunsTick();
}

// A lost link is opened again before the poll (the link keeps the pace of its attempts).
bool Monitor::linkUsable() {
    if (!Orlix_LaczeUtracone()) return true;
    if (!linkLost_) {
        Note("the link is lost; opening it again");
        station_.logNote(RecordLogNote::LinkLost, -1, "", WallClock());
        if (runs_.isOpen()) runs_.engine().onLinkLost(Now(), WallClock());
        linkLost_ = info_.linkLost = true;
        publishInfo();
    }
    if (Orlix_OdnowLacze() != 0) return false;
    Note("the link is back");
    station_.logNote(RecordLogNote::LinkBack, -1, "", WallClock());
    linkLost_ = info_.linkLost = false;
    publishInfo();
    if (runs_.isOpen()) runs_.engine().onLinkBack(Now(), WallClock());
    return true;
}

bool Monitor::readCoordinator(bool* halted) {
    char serial[16] = "";
    auto read = [&] { return Orlix_PodNumerSeryjny(o_.coordinator, serial); };
    if (Pumps_Retry(
            read, [this](int) { return between(); }, halted) != 0 ||
        *halted)
        return false;
    coordinator_ = TopicLevel(serial);
    info_.serial = coordinator_;
    info_.address = o_.coordinator;
    openRuns();
    if (!bridge_) return true;
    int version = 0;
    if (o_.discovery && Orlix_PodWerOprogWewn(o_.coordinator, &version) == 0)
        info_.softwareVersion = version;
#ifdef _WIN32
    bridge_->start(o_.topicRoot + "/" + coordinator_);
#else
    // The network thread takes no signal: they stop the polling, which stops the bridge.
    sigset_t stopSignals, old;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &old);
    bridge_->start(o_.topicRoot + "/" + coordinator_);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
    announceCoordinator();
    publishInfo();
    // The queue waiting at start reaches a broker that answers at once record by record, not
    // only as each module's newest state.
    double until = Now() + kFirstConnectionWait;
    while (!bridge_->connected() && !g_stop && Now() < until)
        wake_.wait(until - Now());
    return true;
}

// One line when the poll finds no coordinator, or no KTR218, at the address, and one when it
// finds one again. A link that is lost is told on stderr instead.
void Monitor::notePoll(PollEnd end, int typeCode) {
    if (end == PollEnd::Stopped) return;
    bool answered = end != PollEnd::NoCoordinator && end != PollEnd::NotKtr218;
    if (answered && typeCode > 0 && typeCode != info_.typeCode && !coordinator_.empty()) {
        info_.typeCode = typeCode; // the hardware version shows on the coordinator's device
        announceCoordinator();
        publishInfo();
    }
    bool missing = end == PollEnd::NoCoordinator || end == PollEnd::NotKtr218;
    PollEnd found = missing ? end : PollEnd::Drained;
    if (found == pollFound_) return;
    pollFound_ = found;
    info_.poll = Pumps_PollEndName(found);
    publishInfo();
    Json line;
    line["coordinator"] = coordinator_;
    line["end"] = Pumps_PollEndName(end);
    if (end != PollEnd::NoCoordinator) line["typeCode"] = typeCode;
    line["time"] = UtcNow();
    print("poll", line);
}

// Between two exchanges: at most one command that came meanwhile, and a stop. The command's
// time holds the polling up.
bool Monitor::between() {
    takeCommands();
    runOneCommand(-1.0);
    return !stopped();
}

void Monitor::onRecord(const char* record) {
    const StationChange& c = station_.onRecord(record, Now(), WallClock());
    if (!c.decoded) {
        Note("a record does not decode: " + Printable(record));
        return;
    }
    if (c.refused) {
        char serial[9];
        KTR218_MakeSerialText(c.identity, serial);
        if (ignored_.size() < 1000 && ignored_.insert(c.identity).second)
            Note(std::string("module ") + serial + " ignored: " +
                 std::to_string(Station::kMaxModules) + " modules are followed already");
        return;
    }
    feedRuns(c, true);
    if (c.added) announce(label(c.index));
    showChanges(c, false); // what changed with this record, then the record
    const std::string& state = stateText(c.index);
    printState(state);
    publishModule(c.index, &state);
    if (bridge_) bridge_->record(state);
    showLog(c);
}

void Monitor::showChanges(const StationChange& c, bool publish) {
    for (const PumpEvent& e : c.events) {
        int index = station_.indexOf(e.identity);
        if (index < 0) continue;
        print("event", ModuleEventJson(coordinator_, e, label(index)));
        if (publish) publishModule(index);
    }
}

// The record log's failure, or its recovery: a line on stderr and one on standard output.
void Monitor::showLog(const StationChange& c) {
    if (c.log == RecordLogNews::None) return;
    const RecordLogHealth& h = station_.logHealth();
    const std::string text = RecordLog_HealthText(h);
    Note(text);
    Json line;
    line["state"] = h.failing ? "failing" : "writing";
    line["path"] = h.path;
    line["since"] = UtcText(h.since);
    line["text"] = text;
    print("log", line);
}

ModuleLabel Monitor::label(int index) const {
    const StationModule& s = station_.module(index);
    return ModuleLabel{s.key, s.serial, s.name, s.comment, UtcText(s.lastWall)};
}

void Monitor::publishModule(int index, const std::string* state) {
    if (!bridge_) return;
    bridge_->retain(stateTopic(index), state ? *state : stateText(index));
    int online = station_.state(index).stale ? 0 : 1;
    if (shownOnline_[index] == online) return;
    shownOnline_[index] = online;
    bridge_->retain(topic(station_.module(index).key, "availability"),
                    online ? "online" : "offline");
}

// The module's state, as ModuleStateJson makes it; valid until the next call.
const std::string& Monitor::stateText(int index) {
    std::string& head = heads_[index];
    const StationModule& s = station_.module(index);
    if (head.empty()) head = ModuleStateHead(coordinator_, s.identity, label(index));
    state_.assign(1, '{');
    state_ += head;
    AppendModuleStateTail(&state_, station_.state(index), s.lastWall);
    state_ += '}';
    return state_;
}

const std::string& Monitor::stateTopic(int index) {
    std::string& t = stateTopics_[index];
    if (t.empty()) t = topic(station_.module(index).key, "state");
    return t;
}

void Monitor::announce(const ModuleLabel& l) {
    info_.modules = station_.count();
    publishInfo();
    if (!bridge_ || !o_.discovery) return;
    const std::vector<std::string> availability = {bridge_->bridgeTopic(),
                                                   topic(l.key, "availability")};
    for (const auto& [t, payload] : DiscoveryMessages(o_.discoveryPrefix, coordinator_, l,
                                                      topic(l.key, "state"), availability))
        bridge_->retain(t, payload);
    for (const auto& [t, payload] :
         ControlDiscoveryMessages(o_.discoveryPrefix, coordinator_, l, topic(l.key, "state"),
                                  topic(l.key, "set"), availability))
        bridge_->retain(t, payload);
    if (!runs_.isOpen()) return;
    for (const auto& [t, payload] : RunDiscoveryMessages(
             o_.discoveryPrefix, coordinator_, l, topic(l.key, "run"), {bridge_->bridgeTopic()}))
        bridge_->retain(t, payload);
}

// The coordinator's own device, which the modules' devices name as the one they come through.
void Monitor::announceCoordinator() {
    if (!bridge_ || !o_.discovery || coordinator_.empty()) return;
    for (const auto& [t, payload] : CoordinatorDiscoveryMessages(
             o_.discoveryPrefix, info_, bridge_->bridgeTopic() + "/info", bridge_->bridgeTopic()))
        bridge_->retain(t, payload);
}

void Monitor::publishInfo() {
    if (!bridge_ || coordinator_.empty()) return;
    bridge_->retain(bridge_->bridgeTopic() + "/info", JsonText(BridgeInfoJson(info_)));
}

// The commands the bridge queued, once those taken before are run (so that the bridge's bound
// on waiting commands holds); the ones it refused for a full queue are told here. True when a
// command waits.
bool Monitor::takeCommands() {
    if (!bridge_) return false;
    std::size_t unlisted = 0;
    for (const MqttCommand& c : bridge_->takeRefused(&unlisted))
        printCommand(c.module, nullptr, ORLIX_BAD_ARGUMENT, false, kTooManyCommands);
    if (unlisted > 0)
        Note(std::to_string(unlisted) + " further commands refused: too many commands waiting");
    if (waiting_.empty())
        for (MqttCommand& c : bridge_->takeCommands())
            waiting_.push_back(std::move(c));
    return !waiting_.empty();
}

// Between two polls, the waiting commands until the next poll is due.
void Monitor::runCommandsUntil(double due) {
    while (!stopped() && Now() < due && takeCommands())
        runOneCommand(due);
}

// The first waiting command. The time it takes past `due` (all of it, when a poll is under
// way: due < 0) held the polling up.
void Monitor::runOneCommand(double due) {
    if (waiting_.empty() || stopped()) return;
    MqttCommand c = std::move(waiting_.front());
    waiting_.pop_front();
    double start = Now();
    runCommand(c);
    double held = Now() - std::max(start, due);
    if (held > 0) station_.holdPolling(held);
}

// A command that is malformed, out of range, old (retained) or for a module not heard from
// is refused with result 1, before anything is sent.
void Monitor::runCommand(const MqttCommand& c) {
    if (c.run) {
        runRunCommand(c);
        return;
    }
    SetCommand command;
    std::string why;
    Json given = nullptr;
    int index = -1;
    if (c.retained) {
        why = "a retained command is not run";
    } else if (ParseSetCommand(c.payload, &command, &why)) {
        given = SetCommandJson(command);
        index = station_.indexOfKey(c.module);
        if (index < 0) why = "unknown module " + c.module;
    }
    if (index < 0) {
        answer(c, ORLIX_BAD_ARGUMENT, false, "bad argument: " + why, given);
        return;
    }
    const PumpModule& m = station_.state(index);
    int result = Pumps_RetryCommand([&] { return send(m, command); });
    bool status = result != 0 && Orlix_WynikJestStatusem(result);
    const std::string text = ResultText(result, status);
    station_.logCommand(index,
                        command.kind == SetCommand::Power ? Station_PowerText(command.on)
                                                          : Station_SetPointText(command.value),
                        text, WallClock());
    answer(c, result, status, text, given);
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
    printCommand(c.module, given, result, status, text);
}

void Monitor::printCommand(const std::string& module, const Json& given, int result, bool status,
                           const std::string& text) {
    Json line;
    line["coordinator"] = coordinator_;
    line["module"] = module;
    line["command"] = given;
    line["result"] = result;
    line["status"] = status;
    line["text"] = text;
    print("command", line);
}

std::string Monitor::topic(const std::string& key, const char* leaf) const {
    return o_.topicRoot + "/" + coordinator_ + "/" + key + "/" + leaf;
}

void Monitor::print(const char* type, const Json& body) {
    if (outputGone_) return;
    Json line;
    line["type"] = type;
    line.update(body);
    output_ += JsonText(line);
    lineAdded();
}

// A record's line: its type, then the members of the module's state.
void Monitor::printState(const std::string& state) {
    if (outputGone_) return;
    output_ += "{\"type\":\"record\",";
    output_.append(state, 1);
    lineAdded();
}

void Monitor::lineAdded() {
    output_ += '\n';
    double now = Now();
    if (outputSince_ <= 0) outputSince_ = now;
    if (output_.size() >= kOutputChunk || now - outputSince_ >= kOutputDelay) flushOutput();
}

// A reader that went away (a closed pipe) ends the monitor, as it ends `orlix records`.
void Monitor::flushOutput() {
    outputSince_ = 0;
    if (output_.empty()) return;
    errno = 0;
    if ((std::fwrite(output_.data(), 1, output_.size(), stdout) != output_.size() ||
         std::fflush(stdout) != 0) &&
        errno == EPIPE)
        outputGone_ = true;
    output_.clear();
}

// ---- sampling runs -------------------------------------------------------------------------

// Once the coordinator is known: its runs under way are taken up again. Without a store
// (one that cannot be opened) the runs are kept in memory only.
void Monitor::openRuns() {
    if (!o_.runs || runs_.isOpen()) return;
    std::string message;
    if (runs_.open(o_.runStore, coordinator_, o_.pumps, RunClock{Now, WallClock}, &message) != 0)
        Note("runs: " + message);
}

void Monitor::feedRuns(const StationChange& c, bool record) {
    if (!runs_.isOpen()) return;
    double now = Now(), wall = WallClock();
    if (record && c.index >= 0) runs_.engine().onRecord(station_.state(c.index).last, now, wall);
    for (const PumpEvent& e : c.events)
        runs_.engine().onModuleEvent(e.kind, e.identity, now, wall);
}

// The end of a tick: due starts and ends and their commands (the link is free now), the
// tick written to the store; every change a line, and every run's state published.
void Monitor::endRunsTick() {
    if (!runs_.isOpen()) return;
    std::vector<long long> shown;
    for (const RunChange& change :
         runs_.endTick(o_.coordinator, [this](int) { return !stopped(); })) {
        Json line;
        line["coordinator"] = coordinator_;
        line["run"] = change.runId;
        line["text"] = change.text;
        line["time"] = UtcNow();
        print("run", line);
        if (change.runId > 0) shown.push_back(change.runId);
    }
    for (const SamplingRun& run : runs_.engine().runs())
        shown.push_back(run.id);
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    for (long long id : shown)
        publishRun(id);
}

// The retained state of a run on its module's topic; an ended run's from the store.
void Monitor::publishRun(long long id) {
    if (!bridge_ || !runs_.isOpen()) return;
    SamplingRun stored;
    const SamplingRun* run = runs_.engine().find(id);
    if (!run && runs_.store() && runs_.store()->loadRun(id, &stored) == 0) run = &stored;
    int index = run ? station_.indexOf(run->plan.module) : -1;
    if (index < 0) return;
    bridge_->retain(topic(station_.module(index).key, "run"),
                    RunJson_State(runs_.engine(), *run, Now()));
}

// Starts or stops the run of the command's module; its commands go out at the tick's end.
int Monitor::startOrStop(const MqttCommand& c, long long* id, std::string* why) {
    RunSetCommand command;
    if (!runs_.isOpen()) return *why = "sampling runs are off", -1;
    if (c.retained) return *why = "a retained command is not run", -1;
    if (RunJson_ParseSet(c.payload, &command, why) != 0) return -1;
    int index = station_.indexOfKey(c.module);
    if (index < 0) return *why = "unknown module " + c.module, -1;
    RunEngine& engine = runs_.engine();
    uint64_t identity = station_.module(index).identity;
    if (command.stop) {
        const SamplingRun* run = engine.current(identity);
        if (!run) return *why = "no run of " + c.module + " is under way", -1;
        *id = run->id;
        return engine.stop(*id, Now(), WallClock(), why);
    }
    command.plan.module = identity;
    command.plan.moduleName = station_.module(index).name;
    return engine.plan(command.plan, Now(), WallClock(), id, why);
}

void Monitor::runRunCommand(const MqttCommand& c) {
    long long id = 0;
    std::string why;
    bool ok = startOrStop(c, &id, &why) == 0;
    bridge_->send(topic(c.module, "run/set/result"), RunJson_Result(ok, id, why));
    Json line;
    line["coordinator"] = coordinator_;
    line["module"] = c.module;
    line["command"] = Printable(c.payload);
    line["run"] = id;
    line["ok"] = ok;
    line["text"] = ok ? "" : why;
    print("run command", line);
    if (ok) publishRun(id);
}

} // namespace

int RunMonitor(const MonitorOptions& options) {
    Monitor monitor(options);
    return monitor.run();
}
