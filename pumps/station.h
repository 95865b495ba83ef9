#pragma once
// The station: one record service for every front end (the program's screens, the headless
// monitor). A record's text is decoded once (coordinator/record.h); its module is found or
// added (at most 20, by the 64-bit identity) and named once (serial-number associations);
// the module model (model.h) judges it and the record log (record_log.h) writes it. What
// changed comes back to the caller, who only shows it.
//
// No windows and no clock of its own: `now` is the caller's monotonic clock and `wall` its
// WallClock() time, both in seconds.
#include "coordinator/record.h"
#include "pumps/model.h"
#include "pumps/record_log.h"

#include <cstdint>
#include <string>
#include <vector>

// The texts of a command in the record log: "power on", "power off", "set-point 12.5".
std::string Station_PowerText(bool on);
std::string Station_SetPointText(double value);

// How a module is named, once, when it is first seen.
struct StationModule {
    uint64_t identity = 0;
    char serial[9] = ""; // the identity's four most significant bytes in reverse order
    // Unique among the modules: the serial text, or "<serial>-<identity in 16 hex digits>"
    // for a module whose serial text another one had first.
    std::string key;
    std::string name;    // full comment of its association, or "KTR218user SN.:<serial>"
    std::string comment; // short comment of its association, or "-"
    bool associated = false;
    double lastWall = 0;  // wall time of its last record (0 before the first)
    double alarmWall = 0; // wall time its flow alarm was last raised
};

// What one record or one tick changed.
struct StationChange {
    int index = -1;                // the record's module; -1 when the record was dropped
    bool decoded = false;          // false: the record's text does not decode, nothing happened
    bool added = false;            // the module is new
    bool refused = false;          // a new module while kMaxModules are followed: dropped
    uint64_t identity = 0;         // of the record, once decoded
    std::vector<PumpEvent> events; // changes of state, in order
    RecordLogNews log = RecordLogNews::None; // the record log began to fail, or works again
};

class Station {
  public:
    static constexpr int kMaxModules = PumpModel::kMaxModules;

    explicit Station(const PumpSettings& settings = {});
    void setSettings(const PumpSettings& settings) { model_.setSettings(settings); }
    const PumpSettings& settings() const { return model_.settings(); }

    // The record log's folder (a Windows or host path); "" writes no log. Closes the file.
    void setLogDirectory(const std::string& directory);
    bool logging() const { return logging_; }
    // The dialect of the record log's new files (a day's file goes on in the one it began in).
    void setLogDialect(RecordLogDialect dialect) { log_.setDialect(dialect); }
    RecordLogDialect logDialect() const { return log_.dialect(); }
    // The host path of the record log's folder, to show or open; "" when no log is written.
    std::string logFolder() const;
    const RecordLogHealth& logHealth() const { return log_.health(); }

    // One record's 188 characters: decoded, its module found or added and named, judged,
    // logged. The change stays valid until the next call.
    const StationChange& onRecord(const char* text, double now, double wall);
    // The clock moved on: stale modules and held alarms; the log is synced to the disk.
    const StationChange& tick(double now, double wall);
    // The polling was held up by the program itself for this long: no module turns stale for
    // that stretch.
    void holdPolling(double seconds) { model_.hold(seconds); }

    // The module of this identity, added and named when it is new (without a record); its
    // index, or -1 when kMaxModules are followed already.
    int adopt(uint64_t identity, double now);

    int count() const { return static_cast<int>(modules_.size()); }
    int indexOf(uint64_t identity) const { return model_.indexOf(identity); }
    int indexOfKey(const std::string& key) const; // -1 when none
    const StationModule& module(int index) const { return modules_[static_cast<size_t>(index)]; }
    const PumpModule& state(int index) const {
        return model_.modules()[static_cast<size_t>(index)];
    }
    const PumpModel& model() const { return model_; }

    // Sampled volume and run time of one module back to zero; the log tells the volume it had.
    void resetTotals(int index, double wall);
    // A line in the record log about what the front end did: the start of the program or the
    // monitor, the link lost or back (index -1: of no module), a command sent to a module.
    void logNote(RecordLogNote note, int index, const std::string& detail, double wall);
    // "<command>: <result text>" for the command line of the record log.
    void logCommand(int index, const std::string& command, const std::string& resultText,
                    double wall);
    // Forgets every module (the settings and the log's folder stay); closes the log.
    void clear();
    void closeLog() { log_.close(); }

  private:
    void name(StationModule& s) const;
    void logEvents(double wall);
    void takeLogNews();
    const StationChange& begin();

    PumpModel model_;
    std::vector<StationModule> modules_;
    RecordLog log_;
    bool logging_ = false;
    StationChange change_;
};
