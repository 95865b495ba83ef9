// Records per second from the coordinator through `orlix monitor --mqtt` and a Mosquitto
// broker to a subscriber, next to the drain rate of the same monitor without the broker:
// the same simulator (same seed, same queue of records), the same link, trials interleaved,
// medians reported. Beside the rates: the monitor's processor time per record.
//
//   bench_mqtt [--records N] [--trials T] [--tcp]      (defaults 2000, 5, pseudo-terminal)
//   bench_mqtt --quick                                 50 records, 1 trial: checks that it runs
//
// A drain is one tick of the monitor: identify, count, then N records, one exchange each.
// Without the broker the rate is taken from the monitor's own record lines; with it, from
// the state messages as the subscriber receives them.
#include "bench_sim.h"
#include "support/cpu_time.h"
#include "support/fd_helpers.h"
#include "support/mosquitto_config.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

struct Options {
    int records = 2000;
    int trials = 5;
    bool tcp = false;
};

std::string TempFolder() {
    char pattern[] = "/tmp/bench-mqtt-XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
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

// Receives the state messages and notes when each came.
class Subscriber {
  public:
    explicit Subscriber(int port) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, "ktr218/+/+/state", 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->subscribed_ = true;
        });
        mosquitto_message_callback_set(mosq_,
                                       [](mosquitto*, void* self, const mosquitto_message* m) {
                                           if (m->retain)
                                               return; // kept by the broker from an earlier trial
                                           auto* s = static_cast<Subscriber*>(self);
                                           std::lock_guard<std::mutex> lock(s->mutex_);
                                           s->times_.push_back(Now());
                                       });
        mosquitto_connect(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
    }
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    bool waitSubscribed() {
        double end = Now() + 10;
        while (!subscribed_ && Now() < end)
            usleep(1000);
        return subscribed_;
    }
    std::vector<double> times() {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

  private:
    mosquitto* mosq_;
    std::atomic<bool> subscribed_{false};
    std::mutex mutex_;
    std::vector<double> times_;
};

const std::string kRecordLine = "{\"type\":\"record\"";

// When each record line of the monitor came, until n of them or the time is up.
std::vector<double> RecordLines(int fd, int n, double boundSeconds) {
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
            if (pending.rfind(kRecordLine, 0) == 0) times.push_back(now);
            pending.erase(0, line + 1);
        }
    }
    return times;
}

double Rate(const std::vector<double>& times, int n) {
    if (static_cast<int>(times.size()) < n || n < 2 || times[n - 1] <= times[0]) return 0;
    return (n - 1) / (times[n - 1] - times[0]);
}

struct Trial {
    double rate = 0;     // records a second where they were counted
    double lineRate = 0; // the monitor's own record lines
    double cpuPerRecord = 0;
};

// One drain of the same queue, through the broker when brokerPort is not 0.
Trial RunTrial(const Options& o, const std::string& folder, int brokerPort) {
    Trial t;
    Sim sim;
    std::string records = std::to_string(o.records);
    if (!StartSimWith({"--pty", folder + "/com", "--tcp", "0", "--modules", "10", "--seed", "5",
                       "--deterministic", "--fifo", records, "--report-interval", "0"},
                      &sim))
        return t;
    std::unique_ptr<Subscriber> subscriber;
    if (brokerPort) {
        subscriber = std::make_unique<Subscriber>(brokerPort);
        if (!subscriber->waitSubscribed()) return StopSim(sim), t;
    }
    std::vector<std::string> args = {std::string(ORLIX_BIN_DIR) + "/orlix"};
    if (o.tcp)
        args.insert(args.end(), {"--tcp", "127.0.0.1:" + std::to_string(sim.port)});
    else
        args.insert(args.end(), {"--device", sim.pty});
    args.insert(args.end(), {"monitor", "--interval", "50", "--associations", ""});
    if (brokerPort) args.insert(args.end(), {"--mqtt", "127.0.0.1:" + std::to_string(brokerPort)});
    int out = -1;
    pid_t monitor = Spawn(args, &out);
    std::vector<double> lines = RecordLines(out, o.records, 120);
    t.lineRate = Rate(lines, o.records);
    t.rate = t.lineRate;
    if (subscriber) {
        double end = Now() + 60;
        while (static_cast<int>(subscriber->times().size()) < o.records && Now() < end)
            usleep(1000);
        t.rate = Rate(subscriber->times(), o.records);
    }
    kill(monitor, SIGTERM);
    rusage usage{};
    wait4(monitor, nullptr, 0, &usage);
    close(out);
    t.cpuPerRecord = CpuSeconds(usage) / o.records;
    StopSim(sim);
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
        if (a == "--quick") o.records = 50, o.trials = 1;
    }
    return o;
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
    std::vector<double> plain, bridged, bridgedLines, plainCpu, bridgedCpu;
    for (int i = 0; i < o.trials; ++i) {
        Trial a = RunTrial(o, folder, 0);
        Trial b = RunTrial(o, folder, brokerPort);
        std::printf("trial %d: drain %.0f records/s; through the broker %.0f records/s "
                    "(monitor lines %.0f/s)\n",
                    i + 1, a.rate, b.rate, b.lineRate);
        std::fflush(stdout);
        plain.push_back(a.rate);
        bridged.push_back(b.rate);
        bridgedLines.push_back(b.lineRate);
        plainCpu.push_back(a.cpuPerRecord);
        bridgedCpu.push_back(b.cpuPerRecord);
    }
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    std::string cleanup = "rm -rf '" + folder + "'";
    [[maybe_unused]] int removed = std::system(cleanup.c_str());
    double m0 = Median(plain), m1 = Median(bridged);
    std::printf("%d records over the %s, medians of %d interleaved trials:\n", o.records,
                o.tcp ? "relay" : "pseudo-terminal", o.trials);
    std::printf("  drain without the broker      %8.0f records/s, monitor cpu %6.1f us/record\n",
                m0, Median(plainCpu) * 1e6);
    std::printf("  coordinator to subscriber     %8.0f records/s, monitor cpu %6.1f us/record "
                "(its own lines %.0f/s)\n",
                m1, Median(bridgedCpu) * 1e6, Median(bridgedLines));
    std::printf("  ratio                         %8.2f\n", m0 > 0 ? m1 / m0 : 0.0);
    return m0 > 0 && m1 > 0 ? 0 : 2;
}
