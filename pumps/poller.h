#pragma once
// The polling sequence of a KTR218 coordinator, shared by every front end (the window's
// polling timer, the headless monitor). No windows and no clock: what happens between two
// exchanges is the caller's hook.
//
//   identify (0x03) -> type code & 0xFFF8 == 0x01D8 -> queue size (0x81) -> that many
//   records (0x82), each step tried at most five times, at once one after another.
//
// A record refused with an instrument status is lost and the next one is fetched; a record
// that nobody answered five times ends the drain, as every further one would cost five
// time-outs too.
#include <functional>

enum { PUMPS_POLL_ATTEMPTS = 5 };

// Called after every attempt of a step, between two exchanges: `attempts` is how many times
// the step under way has been tried so far (1 to 5). False ends the poll at once, before any
// further exchange.
using PollBetween = std::function<bool(int attempts)>;
// A record fetched: its 188 characters and a NUL. A record is handed over even when the hook
// then ends the poll: the coordinator has already given it out.
using PollRecord = std::function<void(const char* record)>;

struct PollHooks {
    PollBetween between; // may be empty: the poll always goes on
    PollRecord record;   // may be empty
};

enum class PollEnd {
    Drained,       // every record counted was fetched or refused
    Stopped,       // the hook ended the poll
    NoCoordinator, // identification failed five times
    NotKtr218,     // the instrument at the address is no KTR218 coordinator
    NoCount,       // the queue size could not be read in five attempts
    SilentRecord,  // a record nobody answered five times ended the drain
};

struct PollReport {
    PollEnd end = PollEnd::Drained;
    int typeCode = 0;
    int count = 0;      // records the coordinator said were waiting
    int fetched = 0;    // records handed to the record hook
    int refused = 0;    // records refused with an instrument status, lost
    int lastResult = 0; // result of the last failed step, 0 when none failed
};

// Runs step at most five times, at once one after another, until it returns 0; the hook runs
// after each attempt. Returns the last result; *stopped tells whether the hook ended it.
int Pumps_Retry(const std::function<int()>& step, const PollBetween& between, bool* stopped);

// Sends a user's command (power, set-point) as the preview screen does: only a missing or bad
// reply is tried again, at most five attempts in all; an instrument status is an answer, even
// a status of 3. The hook, when given, runs after each attempt; false makes no further one.
// Returns the last result.
int Pumps_RetryCommand(const std::function<int()>& send, const PollBetween& between = {});

// Fetches count records from the coordinator at address under the rules above.
PollEnd Pumps_DrainRecords(unsigned address, int count, const PollHooks& hooks, PollReport* report);

// One whole poll of the coordinator at address: identify, check, queue size, drain.
PollEnd Pumps_Poll(unsigned address, const PollHooks& hooks, PollReport* report);

// The name of an end, for logs ("drained", "stopped", ...).
const char* Pumps_PollEndName(PollEnd end);
