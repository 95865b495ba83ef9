// run-store-writer PATH: runs sampling runs of four simulated modules on the run store at PATH
// (a host path) tick after tick, on a simulated clock, until it is killed. Each run lasts five
// ticks; every tick brings one record per module and is flushed in one transaction. After each
// flush that the store took it prints "committed RUNS SAMPLES": how many runs and samples the
// store holds by then, counted by the writer (from the store's counts when it started).
#include "pumps/run_engine.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

long long Count(RunStore& store, const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store.handle(), sql, -1, &s, nullptr);
    long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

KTR218Record Record(uint64_t module, bool on) {
    KTR218Record r{};
    r.identity = module;
    r.networkAddress = static_cast<uint16_t>(module);
    r.status = on ? 1 : 0;
    r.flowRate = 10;
    r.setPoint = 10;
    return r;
}

void Answer(RunEngine& engine, double now, double wall) {
    for (auto cmds = engine.takeCommands(); !cmds.empty(); cmds = engine.takeCommands())
        for (const RunCommand& c : cmds)
            engine.onCommandResult(c, 0, now, wall);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: run-store-writer PATH\n");
        return 2;
    }
    RunStore store;
    std::string message;
    if (store.open(argv[1], false, &message) != 0) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    long long runs = Count(store, "SELECT COUNT(*) FROM runs");
    long long samples = Count(store, "SELECT COUNT(*) FROM samples");
    RunEngine engine("C0FFEE01", &store);
    double wall = 1797429600.0 + static_cast<double>(samples); // a clock that never goes back
    engine.load(0, wall);
    for (double now = 1;; now += 1, wall += 1) {
        for (uint64_t module = 1; module <= 4; ++module) {
            const SamplingRun* run = engine.current(module);
            if (run && (run->state == RunState::Running || run->state == RunState::Stopping))
                ++samples;
            engine.onRecord(Record(module, run && run->state == RunState::Running), now, wall);
            if (!engine.current(module)) {
                RunPlan plan;
                plan.module = module;
                plan.setPoint = 10;
                plan.durationSeconds = 5;
                long long id = 0;
                if (engine.plan(plan, now, wall, &id, &message) == 0) ++runs;
            }
            Answer(engine, now, wall);
        }
        engine.tick(now, wall);
        Answer(engine, now, wall);
        if (engine.flush(wall) == 0) {
            std::printf("committed %lld %lld\n", runs, samples);
            std::fflush(stdout);
        }
    }
}
