#pragma once
// What an operator follows for each pump module beyond its last record: when it last
// reported (stale), whether its pump holds the set-point (flow alarm), how much air it has
// sampled and how long its pump has run. No windows and no clock of its own: `now` is the
// caller's monotonic clock in seconds, so that every front end (the window, the headless
// monitor) shares the same rules and a test can move the clock.
#include "coordinator/record.h"

#include <cstdint>
#include <vector>

struct PumpSettings {
    double staleAfterSeconds = 60.0;  // no record for longer than this: stale
    double alarmTolerancePercent = 5; // flow further than this share of the set-point away...
    double alarmHoldSeconds = 30.0;   // ...for longer than this, while the pump is on: alarm
};

// Fills `out` with the defaults changed by what `in` holds; 0, or -1 (out unchanged) when a
// value is not finite or out of range (stale 1 s to 1 day, tolerance 0.1 to 100 %, hold 0 to
// 1 day).
int Pumps_CheckSettings(const PumpSettings& in, PumpSettings* out);

enum class PumpEventKind {
    Stale,        // no record for longer than the limit
    Reporting,    // a stale module reported again
    AlarmRaised,  // the flow stayed off the set-point past the hold time
    AlarmCleared, // the flow came back, or the pump was switched off
};

struct PumpEvent {
    PumpEventKind kind;
    uint64_t identity;
    double at; // the caller's clock when the change was seen
};

const char* Pumps_EventName(PumpEventKind kind); // "stale", "reporting", "alarm", "alarm cleared"

struct PumpModule {
    uint64_t identity = 0;
    KTR218Record last{}; // the last record received
    double firstReport = 0;
    double lastReport = 0; // when it arrived
    long records = 0;
    bool stale = false;
    bool alarm = false;
    double offSince = -1; // since when the flow is out of tolerance; -1 while it is not
    double volumeLitres = 0;
    double runSeconds = 0;
    double heldSeconds = 0; // the polling was held up by the program since the last record

    bool pumpOn() const { return (last.status & 1) != 0; }
};

class PumpModel {
  public:
    static constexpr int kMaxModules = 20;

    explicit PumpModel(const PumpSettings& settings = {});
    void setSettings(const PumpSettings& settings) { settings_ = settings; }
    const PumpSettings& settings() const { return settings_; }

    // A record arrived at `now`. The module is added on its first record; with kMaxModules
    // modules known, a new one is not, and the result is null. Changes go to `events`.
    const PumpModule* onRecord(const KTR218Record& record, double now,
                               std::vector<PumpEvent>* events = nullptr);
    // The module of this identity, added (without a record yet) when it is new: its index
    // (modules are kept in the order they were added), or -1 with kMaxModules known.
    int add(uint64_t identity, double now);
    // A record of the module at index (from add() or indexOf()).
    const PumpModule& onRecordAt(int index, const KTR218Record& record, double now,
                                 std::vector<PumpEvent>* events = nullptr);
    // The polling was held up by the program itself for this long (commands sent meanwhile):
    // no module turns stale for that stretch.
    void hold(double seconds);
    // The clock moved on without a record: modules turn stale, held deviations raise alarms.
    void tick(double now, std::vector<PumpEvent>* events = nullptr);

    const PumpModule* find(uint64_t identity) const;
    int indexOf(uint64_t identity) const; // -1 when not known
    const std::vector<PumpModule>& modules() const { return modules_; }
    // Sampled volume and run time of one module back to zero (a new sampling run).
    void resetTotals(uint64_t identity);
    void clear() {
        modules_.clear();
        identities_.clear();
    }

  private:
    PumpModule* findMutable(uint64_t identity);
    void addTotals(PumpModule& m, double now) const;
    void judgeFlow(PumpModule& m, double now, std::vector<PumpEvent>* events) const;
    void checkHeld(PumpModule& m, double now, std::vector<PumpEvent>* events) const;

    PumpSettings settings_;
    std::vector<PumpModule> modules_;
    std::vector<uint64_t> identities_; // of modules_, side by side: looked up per record
};
