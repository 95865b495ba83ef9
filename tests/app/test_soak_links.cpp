// A timed soak of the poll on a bad line whose peer also restarts now and then: drops,
// corruptions, delays, and the simulator ended and started again on the same
// pseudo-terminal path or relay port. Set ORLIX_SOAK_SECONDS for a long run (an hour is
// 3600); the default keeps it short. Reports damaged records shown, unreadable requests
// that reached the simulator, link recoveries, growth of the resident memory and the
// longest stretch a tick kept the window from its events.
#include "sim_app_fixture.h"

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
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

struct SoakCase {
    const char* name;
    bool relay;
    double exchangeTimeout; // seconds one unanswered exchange costs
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
        std::vector<std::string> o = Faults();
        o.insert(o.end(), {"--log", dir.file("soak" + std::to_string(restart) + ".log")});
        o.insert(o.end(), {GetParam().relay ? "--tcp" : "--pty", where});
        sim = std::make_unique<SimProcess>(o);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    void OpenLink(const std::string& where) {
        std::strcpy(ProgramName, "KTR218user");
        ASSERT_EQ(Vexa_ZbierzInfoOSystemie("KTR218user"), 0);
        InicjujZmienne();
        NrIdProg = 113;
        if (GetParam().relay) {
            TypLacza = ORLIX_LINK_TCP;
            NrPortuTCP = sim->tcpPort();
            std::strcpy(NazwaServeraOrlixTCP, "127.0.0.1");
            TCPIP_TimeOut = 500;
        } else {
            setenv("ORLIX_COM1", where.c_str(), 1);
            TypLacza = ORLIX_LINK_SERIAL;
            NrZlaczaRS = 1;
            CzasOczekiwaniaRS = 0.1;
        }
        ASSERT_EQ(Orlix_IniZlacze(0), 0);
        ASSERT_EQ(WyswietlGrafikeEkrGl(PanelFilePath), 0);
        linkOpen = true;
    }
    // What the records handed out so far said of each module: its network address and
    // level on the screen. A bounded set, so the test's own memory does not grow with the run.
    using Shown = std::map<uint64_t, std::set<std::pair<int, int>>>;
    Shown Whole() const {
        Shown whole = past;
        for (const std::string& r : RecordsSent()) {
            DecodedRecord d;
            if (Fun_DecodeRecord(r.c_str(), &d) == 0)
                whole[d.identity].insert({d.networkAddress, std::min<int>(d.level, 100)});
        }
        return whole;
    }
    // Before a simulator ends: keeps its records and counts the requests it could not read.
    void Retire() {
        past = Whole();
        for (const apptest::LoggedCommand& c : Log()) {
            ++requests;
            unreadable += c.code < 0 || (c.reply.empty() && c.fault.empty());
        }
    }
    // Screens that show what no whole record of their module said.
    int DamagedSlots() {
        Shown whole = Whole();
        int damaged = 0;
        for (int slot = 0; slot < DEVICE_LIST_SIZE && DeviceList[slot].used; ++slot) {
            uint64_t id =
                (uint64_t(DeviceList[slot].identityHigh) << 32) | DeviceList[slot].identityLow;
            std::pair<int, int> shown = {static_cast<int>(Value(slot, PREV_NETADDRESS)),
                                         static_cast<int>(Value(slot, PREV_LEVEL))};
            damaged += whole[id].count(shown) == 0;
        }
        return damaged;
    }

    Shown past;
    size_t requests = 0;   // that reached a simulator
    size_t unreadable = 0; // of them, not a readable frame
};

TEST_P(SoakLinks, PollingSurvivesFaultsAndPeerRestarts) {
    const double seconds = SoakSeconds();
    const double restartEvery = std::min(30.0, std::max(2.0, seconds / 3));
    std::string where = GetParam().relay ? "0" : dir.file("com1");
    StartPeer(where, 0);
    if (GetParam().relay) where = std::to_string(sim->tcpPort());
    OpenLink(where);

    const double start = monotonicSeconds();
    double lastRestart = start;
    long rssStart = 0;
    int restarts = 0, crashes = 0, damaged = 0, ticks = 0;
    while (monotonicSeconds() - start < seconds) {
        if (monotonicSeconds() - lastRestart >= restartEvery) {
            Retire();
            crashes += sim->stop() != 0;
            StartPeer(where, ++restarts);
            lastRestart = monotonicSeconds();
        }
        Tick();
        ++ticks;
        if (ticks == 1) rssStart = ResidentKb();
        damaged += DamagedSlots();
        // A lost link costs a tick nothing; pace the rounds as the polling timer would.
        if (Orlix_LaczeUtracone()) QThread::msleep(50);
    }
    Retire();
    const long rssGrowth = ResidentKb() - rssStart;
    std::printf("soak %s: %.0f s, %d ticks, %d peer restarts, %d recoveries, %d crashes, "
                "%d damaged records shown, %zu of %zu requests unreadable, RSS growth %ld kB, "
                "longest busy %.3f s\n",
                GetParam().name, seconds, ticks, restarts, Fun_LinkRecoveries(), crashes, damaged,
                unreadable, requests, rssGrowth, Fun_LongestBusySeconds());
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(unreadable, 0u);
    EXPECT_GE(Fun_LinkRecoveries(), 1);
    EXPECT_EQ(ItemCount(), 6);
    EXPECT_LT(rssGrowth, 64 * 1024);
    EXPECT_LT(Fun_LongestBusySeconds(), GetParam().exchangeTimeout + 1.0);
}

INSTANTIATE_TEST_SUITE_P(Link, SoakLinks,
                         ::testing::Values(SoakCase{"SerialLine", false, 0.1, "0.2", "7"},
                                           SoakCase{"Relay", true, 2.0, "1.0", "25"}),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
