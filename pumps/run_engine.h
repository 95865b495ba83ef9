#pragma once
// The run engine: carries out the sampling runs of one coordinator, for whichever front end
// polls it (the program's window, `orlix monitor`). No windows, no link and no clock of its
// own: it is fed the decoded records with the caller's monotonic `now` and the wall-clock
// time, the module's stale and alarm notices, the link's losses and the results of the
// commands it asked for; the front end runs those commands between two exchanges with
// Runs_SendCommand (the preview screen's retry rule) and calls flush() once per polling tick.
//
//   planned --start time--> starting --set-point ok, pump on ok--> running
//   running --duration / volume / stop()--> stopping --pump off ok, or a record shows it off-->
//   ended
//
// A command that fails is asked for again at the next tick(); a stop that fails raises the
// run's alarm ("stop failing") until the pump is known to be off. The volume is integrated
// from the records as the module model does: each record's flow held until the module's next
// record, only while that record says the pump is on, a gap counted for at most the stale time.
// Stale stretches, link losses and the time the program was down are not monitored: they are
// kept as events and not counted. After a restart load() resumes every run that was not ended.
#include "pumps/model.h"
#include "pumps/poller.h"
#include "pumps/run_store.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class RunCommandKind { SetPoint, PowerOn, PowerOff };
const char* Runs_CommandName(RunCommandKind kind); // "set-point", "pump on", "pump off"

struct RunCommand {
    long long runId = 0;
    RunCommandKind kind = RunCommandKind::PowerOff;
    int networkAddress = 0; // the module's ZigBee address, from its last record
    double value = 0;       // the set-point
};

// Sends the command to the module through the coordinator at address, tried as the preview
// screen tries a user's command (Pumps_RetryCommand). Returns the last result.
int Runs_SendCommand(unsigned address, const RunCommand& command, const PollBetween& between = {});

// What a front end may show or publish: a run changed state, raised or cleared its alarm, or
// a command failed. text is one line ("run 12: stop failed (result 3), tried again").
struct RunChange {
    long long runId = 0;
    std::string text;
};

class RunEngine {
  public:
    // coordinator: the coordinator's serial number text, kept with every run. store may be
    // null (nothing is kept) and must outlive the engine.
    RunEngine(std::string coordinator, RunStore* store, const PumpSettings& settings = {});
    ~RunEngine();
    RunEngine(const RunEngine&) = delete;
    RunEngine& operator=(const RunEngine&) = delete;

    void setSettings(const PumpSettings& settings) { settings_ = settings; }
    const std::string& coordinator() const { return coordinator_; }

    // Resumes the runs of this coordinator that the store holds unfinished: the time since the
    // store last heard of each is a "program down" stretch; a duration run whose end passed
    // meanwhile is stopped at once (end note RUN_END_WHILE_DOWN). 0 or -1 (store error).
    int load(double now, double wall);

    // A new run. 0 and *id; -1 with *reason (a plan refused by Runs_CheckPlan, the module
    // already in a run, a store that cannot take it).
    int plan(const RunPlan& plan, double now, double wall, long long* id, std::string* reason);
    // Ends a run by hand (a planned one is cancelled). 0; -1 with *reason.
    int stop(long long id, double now, double wall, std::string* reason);
    // The operator's note, to any run in the store. 0; -1 with *reason.
    int note(long long id, const std::string& text, double wall, std::string* reason);
    // A calibration reading at the run's set-point, to any run in the store (a post-run
    // reading usually comes after the end). 0; -1 with *reason.
    int calibrate(long long id, CalibrationPhase phase, double flow, const std::string& meter,
                  double wall, std::string* reason);

    void onRecord(const KTR218Record& record, double now, double wall);
    // A change of the module's state from the model: stale, reporting, alarm, alarm cleared.
    void onModuleEvent(PumpEventKind kind, uint64_t module, double now, double wall);
    void onLinkLost(double now, double wall);
    void onLinkBack(double now, double wall);
    // Starts due runs, ends them by their duration, asks again for commands that failed.
    void tick(double now, double wall);

    // The commands to send now, in order; each one's result goes back by onCommandResult.
    std::vector<RunCommand> takeCommands();
    void onCommandResult(const RunCommand& command, int result, double now, double wall);
    // A command that was not sent (the program is quitting): asked for again at the next tick.
    void onCommandNotSent(const RunCommand& command);

    // Writes what changed since the last flush in one transaction. 0; -1 when the store
    // refused it (a full disk): what was not written is kept and tried again at the next
    // flush, and a change tells the user once.
    int flush(double wall);

    std::vector<RunChange> takeChanges();

    // The runs not yet ended (and those ended since the last flush).
    const std::vector<SamplingRun>& runs() const { return runs_; }
    const SamplingRun* find(long long id) const;
    const SamplingRun* current(uint64_t module) const; // the module's run not yet ended, if any
    // Seconds of the run so far (its end's, once ended) at now.
    double elapsed(const SamplingRun& run, double now) const;
    // What is left: seconds for a duration run, litres for a volume run; -1 for a manual one.
    double remaining(const SamplingRun& run, double now) const;
    // The run's alarm now ("" when none): "flow alarm", "pump off", "stop failing", ...
    std::string alarm(const SamplingRun& run) const;

  private:
    struct Live; // the engine's own state of each run, beside runs_
    SamplingRun* findMutable(long long id);
    Live& live(const SamplingRun& run);
    const Live* liveOf(const SamplingRun& run) const;
    void say(const SamplingRun& run, const std::string& text);
    void addEvent(SamplingRun& run, RunEventKind kind, double wall, const std::string& text = {},
                  int result = 0);
    void openStretch(SamplingRun& run, RunEventKind kind, double wall,
                     const std::string& text = {});
    void closeStretch(SamplingRun& run, RunEventKind kind, double wall);
    void integrate(SamplingRun& run, const KTR218Record& record, double now, double wall);
    void beginStart(SamplingRun& run, double now, double wall);
    void requestStop(SamplingRun& run, const char* note, double now, double wall);
    void finish(SamplingRun& run, double now, double wall);
    void askNext(SamplingRun& run);
    void resume(SamplingRun& run, double now, double wall);
    int writeBatch(double wall);
    void afterWrite();
    int storeNow(long long id, const std::function<int(RunStore&)>& write, std::string* reason);

    std::string coordinator_;
    RunStore* store_;
    PumpSettings settings_;
    std::vector<SamplingRun> runs_;
    std::vector<Live> live_;
    std::vector<RunCommand> commands_;
    std::vector<RunChange> changes_;
    std::vector<RunEvent> pendingEvents_; // closed or instant events not yet written
    std::vector<RunSample> pendingSamples_;
    std::vector<std::pair<uint64_t, int>> addresses_; // module -> its last network address
    long long droppedSamples_ = 0;
    bool storeFailing_ = false;
};
