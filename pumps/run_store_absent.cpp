// The run store of a build without SQLite (the Windows build): there is no store to open, and
// every open says so. The runs under way still run; they are only not kept.
#include "pumps/run_store.h"

namespace {

// The one message that every failing call below leaves in error_, and that open also hands back
// through message.
constexpr const char* kAbsent = "sampling runs are not stored in this Windows build (no SQLite)";

} // namespace

std::string RunStore_PathIn(const std::string& dataDir) {
    // With no data folder the bare file name is returned. Otherwise a backslash and the name are
    // appended without checking for a trailing separator, so "C:\data" gives
    // "C:\data\KTR218user_runs.sqlite".
    return dataDir.empty() ? "KTR218user_runs.sqlite" : dataDir + "\\KTR218user_runs.sqlite";
}

// The path is kept so it can still be reported, but the open always returns -1 and the read-only
// flag is ignored.
int RunStore::open(const std::string& path, bool /*readOnly*/, std::string* message) {
    path_ = path;
    error_ = kAbsent;
    if (message) *message = kAbsent;
    return -1;
}

void RunStore::close() {}

// The argument is ignored. Every writing and loading method below goes through here, so each
// returns -1 with error_ set and leaves its output arguments untouched.
int RunStore::fail(const char* /*what*/) {
    error_ = kAbsent;
    return -1;
}

int RunStore::begin() {
    return fail(nullptr);
}
int RunStore::commit() {
    return fail(nullptr);
}
// There is nothing to undo or release, so rollback and close do nothing.
void RunStore::rollback() {}
int RunStore::insertRun(SamplingRun*) {
    return fail(nullptr);
}
int RunStore::updateRun(const SamplingRun&) {
    return fail(nullptr);
}
int RunStore::updateRunProgress(const SamplingRun&) {
    return fail(nullptr);
}
int RunStore::settleSamples(bool) {
    return fail(nullptr);
}
int RunStore::insertEvent(RunEvent*) {
    return fail(nullptr);
}
int RunStore::updateEvent(const RunEvent&) {
    return fail(nullptr);
}
int RunStore::insertSample(const RunSample&) {
    return fail(nullptr);
}
int RunStore::insertCalibration(long long, CalibrationPhase, const Calibration&) {
    return fail(nullptr);
}
int RunStore::closeOpenEvents(long long, double) {
    return fail(nullptr);
}
int RunStore::unfinishedRuns(const std::string&, std::vector<SamplingRun>*) {
    return fail(nullptr);
}
int RunStore::listRuns(const RunFilter&, std::vector<SamplingRun>*) {
    return fail(nullptr);
}
int RunStore::loadRun(long long, SamplingRun*) {
    return fail(nullptr);
}
int RunStore::loadEvents(long long, std::vector<RunEvent>*) {
    return fail(nullptr);
}
int RunStore::loadSamples(long long, std::vector<RunSample>*) {
    return fail(nullptr);
}
