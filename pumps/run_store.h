#pragma once
// The run store: one SQLite file in the data folder with the runs, their events, calibrations
// and flow samples. The program and `orlix monitor` (each on its own coordinator) may share it:
// a run row carries its coordinator, a writer waits for another one's transaction for up to
// kRunStoreBusySeconds, and in WAL mode readers never block the writer.
//
// Durability: the caller batches what a polling tick brought (run changes, events, one sample
// per record) into one transaction. WAL with synchronous=NORMAL syncs the log at checkpoints,
// not per commit: a crash of the process loses nothing committed, a power cut at most the
// last tick's transactions; the file is never damaged.
//
// Schema (PRAGMA user_version is its version; older files are brought forward at open, a file
// of a newer version is opened read-only):
//
//   runs(id, coordinator, module, module_name, setpoint, end_rule, duration_s, target_l,
//        planned_start, created, started, ended, state, end_note, run_s, volume_l,
//        monitored_s, unmonitored_s, sample_count, updated,
//        alarm_count, pre_flow, post_flow [2: the latest calibration of each phase])
//   events(id, run_id, kind, t_from, t_to, result, text)
//   calibrations(id, run_id, phase, flow, setpoint, meter, t)
//   samples(run_id, seq, t, flow, setpoint, status)   -- [3: a view of the two below]
//   samples_settled(run_id, seq, t, flow, setpoint, status) -- WITHOUT ROWID, key (run_id, seq)
//   samples_recent(run_id, seq, t, flow, setpoint, status)  -- [3] appended, settled in batches
//
// Every statement is prepared once with bound parameters; no text is pasted into SQL.
#include "pumps/runs.h"

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

enum { RUN_STORE_VERSION = 3 };
constexpr double kRunStoreBusySeconds = 5.0;
// Samples appended before they are settled into the table keyed by run, in one statement.
constexpr long long kRunStoreSettleSamples = 1000;

// The store's file in a data folder: <dataDir>\KTR218user_runs.sqlite
std::string RunStore_PathIn(const std::string& dataDir);

struct RunFilter {
    std::string coordinator; // "" any
    uint64_t module = 0;     // 0 any
    double from = 0;         // runs created from this time on (0: no limit)
    double to = 0;           // ... and before this time (0: no limit)
    int limit = 0;           // 0: all
};

class RunStore {
  public:
    RunStore() = default;
    ~RunStore() { close(); }
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    // Opens (creating it unless readOnly) and brings the schema forward. 0; 1 when it was
    // opened read-only because a newer program wrote it (*message says so); -1 when it cannot
    // be opened (*message says why).
    int open(const std::string& path, bool readOnly, std::string* message);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    bool readOnly() const { return readOnly_; }
    int version() const { return version_; } // the file's schema version
    const std::string& path() const { return path_; }
    // Why the last call failed; whether the disk (or the file system) was full.
    const std::string& lastError() const { return error_; }
    bool lastWasFull() const { return full_; }

    // One transaction around a batch of writes. 0 or -1 (rollback() then undoes the batch).
    int begin();
    int commit();
    void rollback();

    int insertRun(SamplingRun* run); // sets run->id
    int updateRun(const SamplingRun& run);
    // Only what a tick changes of a run under way: its times, volume, samples and alarm count.
    int updateRunProgress(const SamplingRun& run);
    int insertEvent(RunEvent* event); // sets event->id
    int updateEvent(const RunEvent& event);
    int insertSample(const RunSample& sample);
    // Inside a transaction: the appended samples into the table keyed by run, once
    // kRunStoreSettleSamples wait (or any, when now). 0 or -1.
    int settleSamples(bool now = false);
    int insertCalibration(long long runId, CalibrationPhase phase, const Calibration& c);
    // Ends the stretches of a run still open at wall (the program ended without closing them).
    int closeOpenEvents(long long runId, double wall);

    // The runs not yet ended of a coordinator, with their latest calibrations.
    int unfinishedRuns(const std::string& coordinator, std::vector<SamplingRun>* runs);
    // Runs by the filter, newest first, without their calibrations' details but with both
    // readings (for the verdict).
    int listRuns(const RunFilter& filter, std::vector<SamplingRun>* runs);
    int loadRun(long long id, SamplingRun* run); // 0; 1 when there is no such run; -1
    int loadEvents(long long runId, std::vector<RunEvent>* events);
    int loadSamples(long long runId, std::vector<RunSample>* samples);

    sqlite3* handle() { return db_; } // for tests and benchmarks

  private:
    int configure(bool readOnly, std::string* message);
    int migrate(std::string* message);
    sqlite3_stmt* statement(int which);
    int step(sqlite3_stmt* s);
    int fail(const char* what);
    int loadCalibrations(long long runId, SamplingRun* run);
    int readRuns(sqlite3_stmt* s, std::vector<SamplingRun>* runs);

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    std::string path_;
    std::string error_;
    bool full_ = false;
    bool readOnly_ = false;
    int version_ = 0;
    long long recentSamples_ = 0; // appended and not yet settled (as far as this store knows)
};
