// A sampling run carried out against the simulated coordinator (orlix-sim) over the TCP
// relay: the run switches the module's pump on in the simulator, the records show it, and at
// the end of its duration the pump is switched off again; the store keeps the whole run.
#include "pumps/run_service.h"

#include "coordinator/ktr218.h"
#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "platform/utility.h"
#include "pumps/poller.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class RunAgainstSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(
            std::vector<std::string>{"--modules", "1", "--report-interval", "0.05", "--tcp", "0"});
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        NrIdProg = 113;
        TypLacza = ORLIX_LINK_TCP;
        NrPortuTCP = sim_->tcpPort();
        std::strcpy(NazwaServeraOrlixTCP, "127.0.0.1");
        TCPIP_TimeOut = 500;
        Orlix_JestEcho = 0;
        ASSERT_EQ(Orlix_IniZlacze(0), 0);
    }
    void TearDown() override { Orlix_ZamZlacze(); }

    // One polling tick as a front end runs it: the records into the engine, then its end.
    void Tick() {
        PollHooks hooks;
        hooks.record = [&](const char* text) {
            KTR218Record r;
            if (KTR218_DecodeRecord(text, &r) != 0) return;
            module_ = r.identity;
            address_ = r.networkAddress;
            on_ = (r.status & 1) != 0;
            service_.engine().onRecord(r, Timer(), WallClock());
        };
        Pumps_Poll(40, hooks, nullptr);
        for (const RunChange& c : service_.endTick(40, {}))
            changes_ += c.text + "\n";
    }
    template <typename Cond> bool TickUntil(Cond cond, double bound) {
        double end = Timer() + bound;
        while (Timer() < end) {
            Tick();
            if (cond()) return true;
        }
        return cond();
    }

    TempPrefix machine_;
    TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
    RunService service_;
    uint64_t module_ = 0;
    int address_ = 0;
    bool on_ = false;
    std::string changes_;
};

TEST_F(RunAgainstSim, TheRunSwitchesThePumpOnAndOffAtItsEnd) {
    std::string message;
    ASSERT_EQ(service_.open(dir_.file("runs.sqlite"), "SIM00001", {}, {Timer, WallClock}, &message),
              0)
        << message;
    ASSERT_TRUE(TickUntil([&] { return module_ != 0; }, 10)) << "no record from the simulator";
    // The pump off first, so that the run is what switches it on.
    ASSERT_EQ(KTR218_SendSetPowerOnOff(40, address_, '0'), 0);
    ASSERT_TRUE(TickUntil([&] { return !on_; }, 10));
    RunPlan plan;
    plan.module = module_;
    plan.setPoint = 2.5;
    plan.durationSeconds = 2;
    long long id = 0;
    ASSERT_EQ(service_.engine().plan(plan, Timer(), WallClock(), &id, &message), 0) << message;
    ASSERT_TRUE(TickUntil(
        [&] {
            const SamplingRun* r = service_.engine().find(id);
            return r && r->state == RunState::Running && on_;
        },
        10))
        << changes_;
    ASSERT_TRUE(TickUntil([&] { return !service_.engine().find(id) && !on_; }, 10)) << changes_;
    SamplingRun run;
    ASSERT_EQ(service_.store()->loadRun(id, &run), 0);
    EXPECT_EQ(run.state, RunState::Ended);
    EXPECT_EQ(run.endNote, RUN_END_DURATION);
    EXPECT_GE(run.runSeconds, 2.0);
    EXPECT_GT(run.sampleCount, 0);
    EXPECT_GT(run.volumeLitres, 0);
    std::vector<RunEvent> events;
    ASSERT_EQ(service_.store()->loadEvents(id, &events), 0);
    std::string commands;
    for (const RunEvent& e : events)
        if (e.kind == RunEventKind::Command)
            commands += e.text + "=" + std::to_string(e.result) + " ";
    EXPECT_EQ(commands, "set-point 2.5 ml/s=0 pump on=0 pump off=0 ");
}

} // namespace
