#pragma once
// The sampling runs of one coordinator as a front end (the program, `orlix monitor`) carries
// them: the run store in the data folder, the run engine, and the engine's commands sent to
// the coordinator between two exchanges of the polling.
//
//   open()                      once the coordinator's serial number is known
//   engine().onRecord(...)      for every record; onModuleEvent() for the model's changes
//   endTick(...)                at the end of every polling tick: due starts and ends, the
//                               commands, and the tick written to the store in one transaction
#include "pumps/run_engine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The caller's clocks: `now` monotonic, `wall` seconds since 1970 (UTC).
struct RunClock {
    std::function<double()> now;
    std::function<double()> wall;
};

class RunService {
  public:
    // Opens the store at storePath and resumes the coordinator's unfinished runs. 0; 1 when
    // the store is read-only (a newer program's: no run can start); -1 when there is no
    // store (runs are then kept in memory only). *message says why for 1 and -1.
    int open(const std::string& storePath, const std::string& coordinator,
             const PumpSettings& settings, const RunClock& clock, std::string* message);
    bool isOpen() const { return engine_ != nullptr; }
    RunEngine& engine() { return *engine_; }
    RunStore* store() { return store_.isOpen() ? &store_ : nullptr; }

    // Sends what the engine asks for to the coordinator at address, each command as the
    // preview screen sends one, and hands the results back. between runs after each attempt;
    // false makes no further attempt (that command's result is the last attempt's).
    void sendCommands(unsigned address, const PollBetween& between);
    // The end of a polling tick; returns the changes to show or publish.
    std::vector<RunChange> endTick(unsigned address, const PollBetween& between);

  private:
    RunStore store_;
    std::unique_ptr<RunEngine> engine_;
    RunClock clock_;
};
