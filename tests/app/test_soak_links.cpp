// A timed soak of the poll on a bad line whose peer also restarts now and then: drops,
// corruptions, delays, and the simulator ended and started again on the same
// pseudo-terminal path or relay port. The program runs in this process with its wait
// function installed, as at start-up. Set ORLIX_SOAK_SECONDS for a long run (an hour is
// 3600); the default keeps it short.
//
// One summary line per link: seconds run, peer restarts and how many of them the program
// reached again, simulator crashes, damaged records shown, unreadable requests, the
// resident memory after the warm-up and at the end, and the longest time the window
// handled no events during a tick. The simulators' logs are read as they grow (each line
// once, into a bounded record), so the test's own memory stays flat and the growth is the
// program's.
#include "sim_app_fixture.h"
#include "window_beat.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace {

using apptest::SimAppTest;

double SoakSeconds() {
    const char* env = std::getenv("ORLIX_SOAK_SECONDS");
    double s = env ? std::atof(env) : 0;
    return s > 0 ? s : 6.0;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key)
        if (key == "VmRSS:" && status >> kb) return kb;
    return 0;
}

// The complete lines a simulator has added to its log since the last call, each once.
class LogStream {
  public:
    explicit LogStream(std::string path) : path_(std::move(path)) {}
    template <typename OnLine> void ReadNew(OnLine onLine) {
        if (!in_.is_open()) in_.open(path_, std::ios::binary);
        if (!in_.is_open()) return;
        in_.clear();
        in_.seekg(pos_);
        while (std::getline(in_, line_) && !in_.eof()) { // a line without its end: not yet
            pos_ = in_.tellg();
            onLine(line_);
        }
    }

  private:
    std::string path_;
    std::ifstream in_;
    std::streampos pos_ = 0;
    std::string line_;
};

struct SoakCase {
    const char* name;
    bool relay;
    double longestBound; // seconds the window may go without events during a tick
    // A lost relay reply costs 2 s: there the modules report less often and fewer replies
    // are lost, so that a drain still keeps up with the queue.
    const char* reportInterval;
    const char* dropEvery;
};
void PrintTo(const SoakCase& c, std::ostream* os) {
    *os << c.name;
}

class SoakLinks : public SimAppTest, public ::testing::WithParamInterface<SoakCase> {
  protected:
    void TearDown() override {
        Orlix_UstawFunkcjeCzekania(nullptr);
        SimAppTest::TearDown();
    }
    std::vector<std::string> Faults() const {
        return {"--modules",
                "6",
                "--report-interval",
                GetParam().reportInterval,
                "--drop-every",
                GetParam().dropEvery,
                "--corrupt-every",
                "5",
                "--delay-ms",
                "1",
                "--seed",
                "9"};
    }
    // Starts the peer on the relay (port 0: any) or on the pseudo-terminal path.
    void StartPeer(const std::string& where, int restart) {
        const std::string log = dir.file("soak" + std::to_string(restart) + ".log");
        std::vector<std::string> o = Faults();
        o.insert(o.end(), {"--log", log});
        o.insert(o.end(), {GetParam().relay ? "--tcp" : "--pty", where});
        sim = std::make_unique<SimProcess>(o);
        ASSERT_TRUE(sim->ok()) << sim->error();
        peerLog = std::make_unique<LogStream>(log);
        peerReached = false;
    }
    // One logged request: whether it was readable and answered, and what a record it
    // handed out said of its module (network address and level on the screen).
    void Take(const std::string& line) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded()) return;
        ++requests;
        const int code = j["code"].is_number() ? j["code"].get<int>() : -1;
        const std::string reply = j["reply"].is_string() ? j["reply"].get<std::string>() : "";
        const bool fault = j["fault"].is_string();
        unreadable += code < 0 || (reply.empty() && !fault);
        peerReached = peerReached || !reply.empty();
        DecodedRecord d;
        if (code == 0x82 && !fault && reply.size() >= 8 + 188 && reply.compare(6, 2, "00") == 0 &&
            Fun_DecodeRecord(reply.substr(8, 188).c_str(), &d) == 0)
            shown[d.identity].insert({d.networkAddress, std::min<int>(d.level, 100)});
    }
    void ReadLog() {
        peerLog->ReadNew([this](const std::string& line) { Take(line); });
    }
    // A restarted peer that answered the program: the link was renewed and polled again.
    void CountRecovery() {
        ReadLog();
        recovered += restarts > 0 && peerReached;
    }
    // Ends the peer and starts the next one where it was.
    void RestartPeer(const std::string& where) {
        CountRecovery();
        crashes += sim->stop() != 0;
        ReadLog();
        StartPeer(where, ++restarts);
    }
    // Screens that show what no whole record of their module said.
    int DamagedSlots() {
        int damaged = 0;
        for (int slot = 0; slot < DEVICE_LIST_SIZE && DeviceList[slot].used; ++slot) {
            uint64_t id =
                (uint64_t(DeviceList[slot].identityHigh) << 32) | DeviceList[slot].identityLow;
            std::pair<int, int> onScreen = {static_cast<int>(Value(slot, PREV_NETADDRESS)),
                                            static_cast<int>(Value(slot, PREV_LEVEL))};
            damaged += shown[id].count(onScreen) == 0;
        }
        return damaged;
    }
    // One tick as the event loop runs it: objects let go in it are deleted when it returns.
    void TimedTick() {
        beat.begin();
        Tick();
        beat.end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReadLog();
    }

    std::unique_ptr<LogStream> peerLog;
    bool peerReached = false; // the program's requests were answered by the current peer
    std::map<uint64_t, std::set<std::pair<int, int>>> shown;
    size_t requests = 0;   // that reached a simulator
    size_t unreadable = 0; // of them, not a readable frame
    int restarts = 0, recovered = 0, crashes = 0;
    WindowBeat beat; // around each tick
};

TEST_P(SoakLinks, PollingSurvivesFaultsAndPeerRestarts) {
    const double seconds = SoakSeconds();
    const double restartEvery = std::min(30.0, std::max(2.0, seconds / 3));
    // Two restarts and renewals are behind at the warm-up: every path has run.
    const double warmUp = std::min(2.5 * restartEvery, seconds / 2);
    std::string where = GetParam().relay ? "0" : dir.file("com1");
    StartPeer(where, 0);
    if (GetParam().relay) where = std::to_string(sim->tcpPort());
    Orlix_UstawFunkcjeCzekania(Fun_LetEventsInWhileLinkWaits);
    OpenLink(GetParam().relay, where);

    const double start = monotonicSeconds();
    double lastRestart = start;
    long rssWarm = 0;
    int damaged = 0;
    // The run ends after its time once the last peer has been reached (bounded).
    while (monotonicSeconds() - start < seconds ||
           (!peerReached && monotonicSeconds() - start < seconds + 30)) {
        if (monotonicSeconds() - lastRestart >= restartEvery &&
            monotonicSeconds() - start < seconds) {
            RestartPeer(where);
            lastRestart = monotonicSeconds();
        }
        TimedTick();
        if (!rssWarm && monotonicSeconds() - start >= warmUp) rssWarm = ResidentKb();
        damaged += DamagedSlots();
        // A lost link costs a tick nothing; pace the rounds as the polling timer would.
        if (Orlix_LaczeUtracone()) QThread::msleep(50);
    }
    const double ran = monotonicSeconds() - start;
    CountRecovery();
    const long rssEnd = ResidentKb();
    std::printf("soak %s: %.0f s, %d peer restarts, %d recovered, %d crashes, %d damaged records "
                "shown, %zu of %zu requests unreadable, RSS %ld kB at warm-up (%.0f s), %ld kB at "
                "end (%+ld kB), longest no-events %.3f s (the program's own count %.3f s)\n",
                GetParam().name, ran, restarts, recovered, crashes, damaged, unreadable, requests,
                rssWarm, warmUp, rssEnd, rssEnd - rssWarm, beat.longest(),
                Fun_LongestBusySeconds());
    EXPECT_GE(restarts, 1);
    EXPECT_EQ(recovered, restarts);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(unreadable, 0u);
    EXPECT_EQ(ItemCount(), 6);
    EXPECT_LT(rssEnd - rssWarm, 1024);
    EXPECT_LT(beat.longest(), GetParam().longestBound);
    EXPECT_LT(Fun_LongestBusySeconds(), GetParam().longestBound);
}

// The window may go without events for the serial time-out (0.1 s) and 0.1 s more, and
// over the relay for under a second.
INSTANTIATE_TEST_SUITE_P(Link, SoakLinks,
                         ::testing::Values(SoakCase{"SerialLine", false, 0.2, "0.2", "7"},
                                           SoakCase{"Relay", true, 1.0, "1.0", "25"}),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
