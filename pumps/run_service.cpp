/*
 * Runs one coordinator's sampling runs for a front end. open() connects a RunEngine to the store
 * and resumes stored runs; endTick() runs the engine's tick, sends its commands, writes the tick
 * through flush() and returns the changes.
 */
#include "pumps/run_service.h"

int RunService::open(const std::string& storePath, const std::string& coordinator,
                     const PumpSettings& settings, const RunClock& clock, std::string* message) {
    clock_ = clock;
    int r = store_.open(storePath, false, message);
    // With no store (r is -1), the engine gets nullptr and keeps runs in memory; a read-only store
    // (r is 1) is still passed in and loaded.
    engine_ = std::make_unique<RunEngine>(coordinator, r >= 0 ? &store_ : nullptr, settings);
    if (r >= 0 && engine_->load(clock_.now(), clock_.wall()) != 0) {
        *message =
            "the runs under way cannot be read from " + storePath + ": " + store_.lastError();
        return -1;
    }
    return r;
}

void RunService::sendCommands(unsigned address, const PollBetween& between) {
    if (!engine_) return;
    bool stopped = false;
    // When between answers false, stopped is set and stays set, so every later command, from this
    // batch or a later one, goes to onCommandNotSent.
    auto watch = [&](int attempts) { return !(stopped = between && !between(attempts)); };
    // takeCommands is called again after each batch, so commands queued while results are handed
    // back go out in the same call.
    for (auto commands = engine_->takeCommands(); !commands.empty();
         commands = engine_->takeCommands())
        for (const RunCommand& c : commands) {
            if (stopped) {
                engine_->onCommandNotSent(c);
                continue;
            }
            int result = Runs_SendCommand(address, c, watch);
            engine_->onCommandResult(c, result, clock_.now(), clock_.wall());
        }
}

std::vector<RunChange> RunService::endTick(unsigned address, const PollBetween& between) {
    if (!engine_) return {};
    engine_->tick(clock_.now(), clock_.wall());
    sendCommands(address, between);
    engine_->flush(clock_.wall());
    return engine_->takeChanges();
}
