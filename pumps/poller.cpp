/*
 * A KTR218 coordinator is polled in steps, each run through Pumps_Retry with the caller's between
 * hook after every attempt. Pumps_Poll identifies the instrument, checks its type code, reads the
 * queue size and hands the count to Pumps_DrainRecords. The drain fetches each record through
 * FetchRecord into the record hook. Every end is stored in a PollReport by Finish, and commands
 * use their own retry rule.
 */
#include "pumps/poller.h"

#include "coordinator/ktr218.h"
#include "orlix/link/frame.h"
#include "orlix/services/identify.h"

namespace {

bool GoOn(const PollBetween& between, int attempts) {
    // An empty hook never stops the poll.
    return !between || between(attempts);
}

PollEnd Finish(PollReport* report, PollEnd end, int result = 0) {
    report->end = end;
    // A zero result keeps lastResult, so a drain that ends Drained still reports a refused
    // record's result.
    if (result != 0) report->lastResult = result;
    return end;
}

// One record: 0 fetched (and handed over), else the last result; *refused when the
// coordinator answered with a status. The step captures one pointer, so that making its
// std::function allocates nothing per record.
int FetchRecord(unsigned address, const PollHooks& hooks, bool* refused, bool* stopped) {
    struct Fetch {
        unsigned address;
        bool* refused;
        // The extra byte, zeroed by {}, holds the NUL that the record hook expects.
        char record[KTR218_RECORD_LEN + 1];
    } f{address, refused, {}};
    Fetch* p = &f;
    int result = Pumps_Retry(
        [p] {
            int r = KTR218_GetRecord(p->address, p->record);
            *p->refused = r != 0 && Orlix_WynikJestStatusem(r);
            return r;
        },
        hooks.between, stopped);
    if (result == 0 && hooks.record) hooks.record(f.record);
    return result;
}

} // namespace

// If the step fails twice and succeeds on the third try, it returns 0 after 3 attempts. If it
// always fails, it returns the fifth result. A hook that says false after a successful attempt
// still returns 0 with *stopped set.
int Pumps_Retry(const std::function<int()>& step, const PollBetween& between, bool* stopped) {
    int result = 0;
    int attempts = 0;
    *stopped = false;
    do {
        result = step();
        ++attempts;
        if (!GoOn(between, attempts)) {
            *stopped = true;
            break;
        }
    } while (result != 0 && attempts < PUMPS_POLL_ATTEMPTS);
    return result;
}

int Pumps_RetryCommand(const std::function<int()>& send, const PollBetween& between) {
    int result = 0;
    int attempts = 0;
    do {
        result = send();
        ++attempts;
        if (!GoOn(between, attempts)) break;
    } while (result == ORLIX_NO_REPLY && !Orlix_WynikJestStatusem(result) &&
             attempts < PUMPS_POLL_ATTEMPTS);
    return result;
}

PollEnd Pumps_DrainRecords(unsigned address, int count, const PollHooks& hooks,
                           PollReport* report) {
    PollReport local;
    if (!report) report = &local;
    for (int i = 0; i < count; ++i) {
        bool refused = false;
        bool stopped = false;
        int result = FetchRecord(address, hooks, &refused, &stopped);
        // A record fetched and then stopped still counts as fetched before the Stopped end.
        if (result == 0)
            ++report->fetched;
        else if (refused)
            ++report->refused;
        if (stopped) return Finish(report, PollEnd::Stopped, result);
        if (result != 0 && !refused) return Finish(report, PollEnd::SilentRecord, result);
        // A refused record is lost, but its result is kept and the drain goes on to the next
        // record.
        if (result != 0) report->lastResult = result;
    }
    return Finish(report, PollEnd::Drained);
}

PollEnd Pumps_Poll(unsigned address, const PollHooks& hooks, PollReport* report) {
    PollReport local;
    if (!report) report = &local;
    *report = PollReport{};
    bool stopped = false;
    int code = 0;
    auto identify = [&] { return Orlix_PrzedstawSie(static_cast<unsigned char>(address), &code); };
    int result = Pumps_Retry(identify, hooks.between, &stopped);
    if (stopped) return Finish(report, PollEnd::Stopped, result);
    if (result != 0) return Finish(report, PollEnd::NoCoordinator, result);
    report->typeCode = code;
    // A wrong type ends the poll with no result code, because the identify call itself succeeded.
    if ((code & KTR218_TYPE_MASK) != KTR218_TYPE_CODE) return Finish(report, PollEnd::NotKtr218);
    int count = 0;
    result =
        Pumps_Retry([&] { return KTR218_GetSizeOfFIFO(address, &count); }, hooks.between, &stopped);
    if (stopped) return Finish(report, PollEnd::Stopped, result);
    if (result != 0) return Finish(report, PollEnd::NoCount, result);
    report->count = count;
    // A count of zero or less fetches nothing and ends Drained.
    return Pumps_DrainRecords(address, count, hooks, report);
}

const char* Pumps_PollEndName(PollEnd end) {
    switch (end) {
    case PollEnd::Drained:
        return "drained";
    case PollEnd::Stopped:
        return "stopped";
    case PollEnd::NoCoordinator:
        return "no coordinator";
    case PollEnd::NotKtr218:
        return "not a KTR218";
    case PollEnd::NoCount:
        return "no record count";
    case PollEnd::SilentRecord:
        return "silent record";
    }
    return "";
}
