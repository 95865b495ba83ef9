// Records per second from the coordinator through `orlix monitor --mqtt` and a Mosquitto
// broker to a subscriber, next to the drain rate of the same monitor without the broker, and
// what the monitor costs beyond the exchanges themselves: `orlix records` draining the same
// queue from the same simulator is the reference. The same simulator (same seed, same queue
// of records), the same link, trials interleaved (records, monitor, monitor with the broker),
// medians reported. Beside the rates: each program's processor time and heap allocations per
// record (all of its threads, counted by a preloaded library, bench/alloc_counter.c), start-up
// included. Beside them, the processor time per record of everything else a trial runs (the
// simulator, the broker, this process's subscriber and line reader): on a machine of two
// cores, the broker and the subscriber take their share from the drain. And what the broker
// and the subscriber deliver alone, from a bare client that publishes as many messages of the
// same size as fast as it can: no drain through them can be faster.
//
//   bench_mqtt [--records N] [--trials T] [--tcp]      (defaults 10000, 5, pseudo-terminal)
//   bench_mqtt --quick                                 500 records (a few records messages),
//                                                      1 trial: checks that it runs
//   bench_mqtt --against PATH                          also another build's orlix with the
//                                                      broker, in the same trials (a build
//                                                      without the records topic delivers none)
//
// A drain is one tick of the monitor: identify, count, then N records, one exchange each.
// Without the broker the rate is taken from the monitor's own record lines; with it, from
// the records as the subscriber receives them on <base>/records (a JSON array of records a
// message). The programs run in a prefix of their
// own (the monitor's record log and run store go there).
#include "bench_sim.h"
#include "support/cpu_time.h"
#include "support/fd_helpers.h"
#include "support/mosquitto_config.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

struct Options {
    // The bridge hands its messages on in batches, one per 10 ms hold, and some 80 records
    // share a records message: the subscriber's first and last times are each uncertain by
    // up to 10 ms, a tenth of a drain of 2,000 records; a drain within one message has no
    // rate (0).
    int records = 10000;
    int trials = 5;
    bool tcp = false;
    std::string against; // another build's orlix, run with the broker too
};

std::string TempFolder() {
    char pattern[] = "/tmp/bench-mqtt-XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

// The seconds that every thread of process pid has run on a processor so far (the kernel's
// scheduler statistics, in nanoseconds: finer than the tick-counted times of /proc/PID/stat).
double RunSeconds(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    double total = 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns) total += ns * 1e-9;
    }
    closedir(dir);
    return total;
}

// /usr/sbin/mosquitto on a free loopback port, without persistence.
pid_t StartBroker(const std::string& folder, int* port) {
    *port = FreeLoopbackPort();
    std::string config = folder + "/mosquitto.conf";
    FILE* f = std::fopen(config.c_str(), "w");
    if (!f) return -1;
    std::fputs((MosquittoConfig(*port) + "allow_anonymous true\n").c_str(), f);
    std::fclose(f);
    pid_t pid = Spawn({MosquittoBinary(), "-c", config}, nullptr);
    double end = Now() + 10;
    while (pid > 0 && !Accepts(*port) && Now() < end)
        usleep(10000);
    return pid;
}

// Receives the records messages and notes when each record came: a bare MQTT 3.1.1 client that
// reads the broker's socket 64 KB at a time. (libmosquitto's client reads each message with three
// or four system calls; on two processors that much measuring takes from what it measures.)
class Subscriber {
  public:
    explicit Subscriber(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        // CONNECT (clean session, no keep-alive, an identifier of the broker's choosing), then
        // SUBSCRIBE to the records at QoS 0.
        const std::string filter = "ktr218/+/records";
        std::string out = {0x10, 12, 0, 4, 'M', 'Q', 'T', 'T', 4, 2, 0, 0, 0, 0};
        out += {static_cast<char>(0x82),         static_cast<char>(5 + filter.size()), 0, 1, 0,
                static_cast<char>(filter.size())};
        out += filter;
        out += '\0';
        if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return;
        thread_ = std::thread([this] { read(); });
    }
    ~Subscriber() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool waitSubscribed() {
        double end = Now() + 10;
        while (!subscribed_ && Now() < end)
            usleep(1000);
        return subscribed_;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_.size();
    }
    std::vector<double> times() {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

  private:
    void read() {
        std::vector<char> buffer(65536);
        std::string pending;
        for (;;) {
            ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got <= 0) return;
            const double now = Now();
            pending.append(buffer.data(), static_cast<std::size_t>(got));
            std::size_t at = 0, published = 0;
            while (const std::size_t size = packet(pending, at)) {
                const unsigned char head = static_cast<unsigned char>(pending[at]);
                if ((head >> 4) == 9) subscribed_ = true; // SUBACK
                if ((head >> 4) == 3) published += records(pending, at, size);
                at += size;
            }
            pending.erase(0, at);
            std::lock_guard<std::mutex> lock(mutex_);
            times_.insert(times_.end(), published, now);
        }
    }
    // The records in the QoS 0 PUBLISH of size bytes at `at`: each has one "records" member.
    static std::size_t records(const std::string& p, std::size_t at, std::size_t size) {
        std::size_t i = at + 1;
        while (p[i] & 0x80)
            ++i;
        const std::size_t topic =
            static_cast<unsigned char>(p[i + 1]) * 256u + static_cast<unsigned char>(p[i + 2]);
        const std::string_view payload(p.data() + i + 3 + topic, at + size - (i + 3 + topic));
        std::size_t n = 0;
        for (std::size_t f = payload.find(kMember); f != std::string_view::npos;
             f = payload.find(kMember, f + 1))
            ++n;
        return n;
    }
    static constexpr std::string_view kMember = "\"records\":";

    // The size of the whole packet at `at`, or 0 while it has not all come.
    static std::size_t packet(const std::string& p, std::size_t at) {
        std::size_t length = 0, scale = 1, i = at + 1;
        for (; i < p.size() && i < at + 5; ++i, scale *= 128) {
            length += (static_cast<unsigned char>(p[i]) & 0x7F) * scale;
            if (!(p[i] & 0x80)) break;
        }
        if (i >= p.size()) return 0;
        const std::size_t size = i + 1 - at + length;
        return p.size() - at >= size ? size : 0;
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> subscribed_{false};
    std::mutex mutex_;
    std::vector<double> times_;
};

const std::string kRecordLine = "{\"type\":\"record\"";

// When each record line of the program came, until n of them, the end of its output or the
// time is up; every line counts when prefix is empty.
std::vector<double> RecordLines(int fd, int n, double boundSeconds, const std::string& prefix) {
    std::vector<double> times;
    std::string pending;
    double end = Now() + boundSeconds;
    while (static_cast<int>(times.size()) < n && Now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[65536];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        double now = Now();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t line;
        while ((line = pending.find('\n')) != std::string::npos) {
            if (pending.rfind(prefix, 0) == 0) times.push_back(now);
            pending.erase(0, line + 1);
        }
    }
    return times;
}

double Rate(const std::vector<double>& times, int n) {
    if (static_cast<int>(times.size()) < n || n < 2 || times[n - 1] <= times[0]) return 0;
    return (n - 1) / (times[n - 1] - times[0]);
}

// `orlix records`, the monitor, the monitor with the broker.
enum class Kind { Records, Monitor, Bridged, OtherBridged };

struct Trial {
    double rate = 0;     // records a second where they were counted
    double lineRate = 0; // the program's own record lines
    double cpuPerRecord = 0;
    double userPerRecord = 0;   // its part in user space (the exchanges' is mostly the kernel's)
    double heapPerRecord = -1;  // -1: not counted
    double simPerRecord = 0;    // the simulator's processor time
    double brokerPerRecord = 0; // the broker's (with the broker)
    double benchPerRecord = 0;  // this process's: the subscriber, reading the lines
};

// The simulator stopped, and its processor time.
double StopSimCounted(const Sim& sim) {
    if (sim.pid <= 0) return 0;
    kill(sim.pid, SIGTERM);
    rusage usage{};
    wait4(sim.pid, nullptr, 0, &usage);
    return CpuSeconds(usage);
}

#ifdef ORLIX_ALLOC_COUNTER
// The child started by spawn() runs with the counting library preloaded; its count, or -1.
void CountedAllocations(const std::string& folder, const std::function<pid_t()>& spawn,
                        pid_t* pid) {
    std::string file = folder + "/allocations";
    std::remove(file.c_str());
    setenv("LD_PRELOAD", ORLIX_ALLOC_COUNTER, 1);
    setenv("ORLIX_ALLOC_COUNT_FILE", file.c_str(), 1);
    *pid = spawn();
    unsetenv("LD_PRELOAD");
    unsetenv("ORLIX_ALLOC_COUNT_FILE");
}
#endif

long ReadCount(const std::string& folder) {
    std::ifstream in(folder + "/allocations");
    long count = -1;
    return in >> count ? count : -1;
}

std::vector<std::string> ProgramArgs(const Options& o, Kind kind, const Sim& sim, int brokerPort) {
    std::vector<std::string> args = {
        kind == Kind::OtherBridged ? o.against : std::string(ORLIX_BIN_DIR) + "/orlix"};
    if (o.tcp)
        args.insert(args.end(), {"--tcp", "127.0.0.1:" + std::to_string(sim.port)});
    else
        args.insert(args.end(), {"--device", sim.pty});
    if (kind == Kind::Records) return args.push_back("records"), args;
    args.insert(args.end(), {"monitor", "--interval", "50", "--associations", ""});
    if (kind == Kind::Bridged || kind == Kind::OtherBridged)
        args.insert(args.end(), {"--mqtt", "127.0.0.1:" + std::to_string(brokerPort)});
    return args;
}

// The broker and the subscriber alone: n records of a module's state's size, in records
// messages of the bridge's size, published by a bare client in this process as fast as the
// socket takes them. What they deliver is the most a drain through them can.
Trial RunCeiling(const Options& o, pid_t broker, int brokerPort) {
    Trial t;
    const double benchBefore = ProcessCpuSeconds(), brokerBefore = RunSeconds(broker);
    Subscriber subscriber(brokerPort);
    mosquitto* publisher = mosquitto_new(nullptr, true, nullptr);
    if (!subscriber.waitSubscribed() ||
        mosquitto_connect(publisher, "127.0.0.1", brokerPort, 30) != MOSQ_ERR_SUCCESS)
        return mosquitto_destroy(publisher), t;
    const std::string record = "{\"state\":\"" + std::string(400, 'x') + "\",\"records\":1}";
    const int perMessage = static_cast<int>(32 * 1024 / (record.size() + 1));
    for (int sent = 0; sent < o.records;) {
        std::string payload = "[";
        for (int k = 0; k < perMessage && sent < o.records; ++k, ++sent)
            payload += (k ? "," : "") + record;
        payload += ']';
        mosquitto_publish(publisher, nullptr, "ktr218/KTR21801/records",
                          static_cast<int>(payload.size()), payload.data(), 1, false);
    }
    double end = Now() + 60;
    while ((mosquitto_want_write(publisher) || static_cast<int>(subscriber.count()) < o.records) &&
           Now() < end)
        mosquitto_loop(publisher, 10, 1);
    t.rate = Rate(subscriber.times(), o.records);
    mosquitto_disconnect(publisher);
    mosquitto_destroy(publisher);
    t.benchPerRecord = (ProcessCpuSeconds() - benchBefore) / o.records;
    t.brokerPerRecord = (RunSeconds(broker) - brokerBefore) / o.records;
    return t;
}

// One drain of the same queue by the program of `kind`.
Trial RunTrial(const Options& o, const std::string& folder, Kind kind, pid_t broker,
               int brokerPort) {
    Trial t;
    const double benchBefore = ProcessCpuSeconds(), brokerBefore = RunSeconds(broker);
    Sim sim;
    std::string records = std::to_string(o.records);
    if (!StartSimWith({"--pty", folder + "/com", "--tcp", "0", "--modules", "10", "--seed", "5",
                       "--deterministic", "--fifo", records, "--report-interval", "0"},
                      &sim))
        return t;
    std::unique_ptr<Subscriber> subscriber;
    if (kind == Kind::Bridged || kind == Kind::OtherBridged) {
        subscriber = std::make_unique<Subscriber>(brokerPort);
        if (!subscriber->waitSubscribed()) return StopSim(sim), t;
    }
    std::vector<std::string> args = ProgramArgs(o, kind, sim, brokerPort);
    int out = -1;
    pid_t program = -1;
    auto spawn = [&] { return Spawn(args, &out); };
#ifdef ORLIX_ALLOC_COUNTER
    CountedAllocations(folder, spawn, &program);
#else
    program = spawn();
#endif
    std::vector<double> lines =
        RecordLines(out, o.records, 120, kind == Kind::Records ? "" : kRecordLine);
    t.lineRate = Rate(lines, o.records);
    t.rate = t.lineRate;
    if (subscriber) {
        double end = Now() + 60;
        while (static_cast<int>(subscriber->count()) < o.records && Now() < end)
            usleep(1000);
        t.rate = Rate(subscriber->times(), o.records);
    }
    if (kind != Kind::Records) kill(program, SIGTERM); // `orlix records` ends by itself
    rusage usage{};
    wait4(program, nullptr, 0, &usage);
    close(out);
    t.cpuPerRecord = CpuSeconds(usage) / o.records;
    t.userPerRecord = (static_cast<double>(usage.ru_utime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec) * 1e-6) /
                      o.records;
    long heap = ReadCount(folder);
    if (heap >= 0) t.heapPerRecord = static_cast<double>(heap) / o.records;
    const bool subscribed = subscriber != nullptr;
    subscriber.reset();
    t.simPerRecord = StopSimCounted(sim) / o.records;
    t.benchPerRecord = (ProcessCpuSeconds() - benchBefore) / o.records;
    if (subscribed) t.brokerPerRecord = (RunSeconds(broker) - brokerBefore) / o.records;
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--records" && i + 1 < argc) o.records = std::max(2, std::atoi(argv[++i]));
        if (a == "--trials" && i + 1 < argc) o.trials = std::max(1, std::atoi(argv[++i]));
        if (a == "--tcp") o.tcp = true;
        if (a == "--quick") o.records = 500, o.trials = 1;
        if (a == "--against" && i + 1 < argc) o.against = argv[++i];
    }
    return o;
}

struct Column {
    std::vector<double> rate, lines, cpu, user, heap, sim, broker, bench;
    void add(const Trial& t) {
        sim.push_back(t.simPerRecord);
        broker.push_back(t.brokerPerRecord);
        bench.push_back(t.benchPerRecord);
        rate.push_back(t.rate);
        lines.push_back(t.lineRate);
        cpu.push_back(t.cpuPerRecord);
        user.push_back(t.userPerRecord);
        heap.push_back(t.heapPerRecord);
    }
};

// The median of the trials' own differences a - b: each trial's pair ran back to back.
double PairedDifference(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        d.push_back(a[i] - b[i]);
    return Median(d);
}

void PrintHeap(const Column& c) {
    if (Median(c.heap) >= 0)
        std::printf(", heap %6.2f/record", Median(c.heap));
    else
        std::printf(", heap not counted");
}

// Processor time per record of each process of a trial, and of all of them.
void PrintProcesses(const char* name, const Column& c) {
    const double all = Median(c.cpu) + Median(c.sim) + Median(c.broker) + Median(c.bench);
    std::printf("  %-29s monitor %.1f, simulator %.1f, broker %.1f, subscriber and reader %.1f: "
                "%.1f us a record in all\n",
                name, Median(c.cpu) * 1e6, Median(c.sim) * 1e6, Median(c.broker) * 1e6,
                Median(c.bench) * 1e6, all * 1e6);
}

// What the machine's processors allow at most through the broker: the processes' time per
// record with it, spread evenly over every processor; and the same with a bridge that would
// cost the monitor nothing (its time without the broker).
void PrintBound(const Column& bridged, const Column& plain, double drain) {
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const double others = Median(bridged.sim) + Median(bridged.broker) + Median(bridged.bench);
    const double all = Median(bridged.cpu) + others, free = Median(plain.cpu) + others;
    if (all <= 0 || free <= 0 || drain <= 0) return;
    std::printf("  %ld processors allow at most %.0f records/s through the broker (ratio %.2f), "
                "%.0f with a bridge that cost the monitor nothing (ratio %.2f)\n",
                cores, cores / all, cores / all / drain, cores / free, cores / free / drain);
}

void PrintTrial(int i, const Trial& r, const Trial& a, const Trial& b) {
    std::printf("trial %d: orlix records %.0f records/s (cpu %.1f us); monitor drain %.0f "
                "records/s (cpu %.1f us); through the broker %.0f records/s (monitor lines "
                "%.0f/s)\n",
                i + 1, r.rate, r.cpuPerRecord * 1e6, a.rate, a.cpuPerRecord * 1e6, b.rate,
                b.lineRate);
    std::printf("         with the broker, us a record: monitor %.1f, simulator %.1f, broker %.1f, "
                "subscriber %.1f\n",
                b.cpuPerRecord * 1e6, b.simPerRecord * 1e6, b.brokerPerRecord * 1e6,
                b.benchPerRecord * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    std::string folder = TempFolder();
    int brokerPort = 0;
    pid_t broker = StartBroker(folder, &brokerPort);
    if (folder.empty() || broker <= 0 || !Accepts(brokerPort)) {
        std::fprintf(stderr, "bench_mqtt: no broker (%s)\n", MosquittoBinary());
        return 1;
    }
    std::string prefix = folder + "/prefix";
    mkdir(prefix.c_str(), 0700);
    setenv("ORLIX_PREFIX", prefix.c_str(), 1);
    Column records, plain, bridged, other, ceiling;
    for (int i = 0; i < o.trials; ++i) {
        Trial r = RunTrial(o, folder, Kind::Records, broker, 0);
        Trial a = RunTrial(o, folder, Kind::Monitor, broker, 0);
        Trial b = RunTrial(o, folder, Kind::Bridged, broker, brokerPort);
        Trial c = RunCeiling(o, broker, brokerPort);
        PrintTrial(i, r, a, b);
        std::printf("         the broker and the subscriber alone %.0f records/s\n", c.rate);
        ceiling.add(c);
        if (!o.against.empty()) {
            Trial d = RunTrial(o, folder, Kind::OtherBridged, broker, brokerPort);
            std::printf("         the other build through the broker %.0f records/s (its lines "
                        "%.0f/s, cpu %.1f us)\n",
                        d.rate, d.lineRate, d.cpuPerRecord * 1e6);
            other.add(d);
        }
        std::fflush(stdout);
        records.add(r);
        plain.add(a);
        bridged.add(b);
    }
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    std::string cleanup = "rm -rf '" + folder + "'";
    [[maybe_unused]] int removed = std::system(cleanup.c_str());
    double m0 = Median(plain.rate), m1 = Median(bridged.rate);
    std::printf("%d records over the %s, medians of %d interleaved trials:\n", o.records,
                o.tcp ? "relay" : "pseudo-terminal", o.trials);
    std::printf("  orlix records                 %8.0f records/s, cpu %6.1f us/record",
                Median(records.rate), Median(records.cpu) * 1e6);
    PrintHeap(records);
    std::printf("\n  drain without the broker      %8.0f records/s, cpu %6.1f us/record", m0,
                Median(plain.cpu) * 1e6);
    PrintHeap(plain);
    std::printf("\n  coordinator to subscriber     %8.0f records/s, cpu %6.1f us/record", m1,
                Median(bridged.cpu) * 1e6);
    PrintHeap(bridged);
    std::printf(" (its own lines %.0f/s)\n", Median(bridged.lines));
    std::printf("  monitor beyond orlix records: cpu %.1f us/record (goal <= 3; user space %.1f "
                "us)",
                PairedDifference(plain.cpu, records.cpu) * 1e6,
                PairedDifference(plain.user, records.user) * 1e6);
    if (Median(plain.heap) >= 0)
        std::printf(", heap %.2f/record", PairedDifference(plain.heap, records.heap));
    std::printf("\n  ratio subscriber / drain      %8.2f (goal >= 0.8)\n", m0 > 0 ? m1 / m0 : 0.0);
    std::printf(
        "  broker and subscriber alone   %8.0f records/s (publisher and subscriber %.1f us, "
        "broker %.1f us a record): the most a drain through them can reach\n",
        Median(ceiling.rate), Median(ceiling.bench) * 1e6, Median(ceiling.broker) * 1e6);
    std::printf("  processor time, medians:\n");
    PrintProcesses("drain without the broker", plain);
    PrintProcesses("with the broker", bridged);
    PrintBound(bridged, plain, m0);
    if (!o.against.empty()) {
        std::printf("  the other build to subscriber %8.0f records/s, cpu %6.1f us/record, "
                    "ratio %.2f\n",
                    Median(other.rate), Median(other.cpu) * 1e6,
                    m0 > 0 ? Median(other.rate) / m0 : 0.0);
        PrintProcesses("the other build with it", other);
    }
    return m0 > 0 && m1 > 0 && Median(records.rate) > 0 ? 0 : 2;
}
