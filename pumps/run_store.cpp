#include "pumps/run_store.h"

#include "platform/store_file.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Step N brings a file of version N-1 to version N, in one transaction.
const char* const kMigrations[] = {
    // 1: the tables.
    "CREATE TABLE runs("
    " id INTEGER PRIMARY KEY, coordinator TEXT NOT NULL, module INTEGER NOT NULL,"
    " module_name TEXT NOT NULL DEFAULT '', setpoint REAL NOT NULL, end_rule TEXT NOT NULL,"
    " duration_s REAL NOT NULL DEFAULT 0, target_l REAL NOT NULL DEFAULT 0,"
    " planned_start REAL NOT NULL DEFAULT 0, created REAL NOT NULL,"
    " started REAL NOT NULL DEFAULT 0, ended REAL NOT NULL DEFAULT 0, state TEXT NOT NULL,"
    " end_note TEXT NOT NULL DEFAULT '', run_s REAL NOT NULL DEFAULT 0,"
    " volume_l REAL NOT NULL DEFAULT 0, monitored_s REAL NOT NULL DEFAULT 0,"
    " unmonitored_s REAL NOT NULL DEFAULT 0, sample_count INTEGER NOT NULL DEFAULT 0,"
    " updated REAL NOT NULL DEFAULT 0);"
    "CREATE TABLE events(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, kind TEXT NOT NULL,"
    " t_from REAL NOT NULL, t_to REAL, result INTEGER NOT NULL DEFAULT 0,"
    " text TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX events_by_run ON events(run_id, t_from);"
    "CREATE TABLE calibrations(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL,"
    " phase TEXT NOT NULL, flow REAL NOT NULL, setpoint REAL NOT NULL,"
    " meter TEXT NOT NULL DEFAULT '', t REAL NOT NULL);"
    "CREATE INDEX calibrations_by_run ON calibrations(run_id, phase);"
    "CREATE TABLE samples(run_id INTEGER NOT NULL, seq INTEGER NOT NULL, t REAL NOT NULL,"
    " flow REAL, setpoint REAL, status INTEGER NOT NULL, PRIMARY KEY(run_id, seq))"
    " WITHOUT ROWID;"
    "PRAGMA user_version = 1;",
    // 2: the list shows each run's alarm count and calibration verdict from the run's own row,
    // without reading its events and calibrations; indexes for the list by time and for the
    // unfinished runs at start-up.
    "ALTER TABLE runs ADD COLUMN alarm_count INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE runs ADD COLUMN pre_flow REAL;"
    "ALTER TABLE runs ADD COLUMN post_flow REAL;"
    "UPDATE runs SET alarm_count = (SELECT COUNT(*) FROM events WHERE events.run_id = runs.id"
    " AND events.kind IN ('flow alarm', 'pump off', 'stop failing')),"
    " pre_flow = (SELECT flow FROM calibrations c WHERE c.run_id = runs.id AND c.phase = 'pre'"
    " ORDER BY c.id DESC LIMIT 1),"
    " post_flow = (SELECT flow FROM calibrations c WHERE c.run_id = runs.id AND c.phase = 'post'"
    " ORDER BY c.id DESC LIMIT 1);"
    "CREATE INDEX runs_by_created ON runs(created);"
    "CREATE INDEX runs_by_state ON runs(coordinator, state);"
    "PRAGMA user_version = 2;",
    // 3: a tick's samples are appended to samples_recent (one page for every module, where the
    // table keyed by run takes a page of each run) and settled into samples_settled in batches;
    // the view samples shows both, as the table of that name did.
    "ALTER TABLE samples RENAME TO samples_settled;"
    "CREATE TABLE samples_recent(run_id INTEGER NOT NULL, seq INTEGER NOT NULL, t REAL NOT NULL,"
    " flow REAL, setpoint REAL, status INTEGER NOT NULL);"
    "CREATE VIEW samples AS SELECT run_id, seq, t, flow, setpoint, status FROM samples_settled"
    " UNION ALL SELECT run_id, seq, t, flow, setpoint, status FROM samples_recent;"
    "PRAGMA user_version = 3;",
};
// kMigrations[v] takes a file from version v to v+1 and sets user_version itself, so a new schema
// needs both a new step and a raised RUN_STORE_VERSION, or this fails to compile.
static_assert(sizeof kMigrations / sizeof kMigrations[0] == RUN_STORE_VERSION);

// The columns of a run, in the order readRuns takes them.
#define RUN_COLUMNS                                                                                \
    "id, coordinator, module, module_name, setpoint, end_rule, duration_s, target_l,"              \
    " planned_start, created, started, ended, state, end_note, run_s, volume_l, monitored_s,"      \
    " unmonitored_s, sample_count, updated, alarm_count, pre_flow, post_flow"

// Indexes kSql and statements_; the order must match kSql entry for entry, and kStatementCount
// must stay last because it sizes both.
enum Statement {
    kBegin,
    kCommit,
    kRollback,
    kInsertRun,
    kUpdateRun,
    kUpdateProgress,
    kInsertEvent,
    kUpdateEvent,
    kInsertSample,
    kInsertCalibration,
    kRunCalibration,
    kCloseOpenEvents,
    kUnfinishedRuns,
    kListRuns,
    kLoadRun,
    kLoadEvents,
    kLoadSamples,
    kLoadCalibrations,
    kSettleSamples,
    kClearRecentSamples,
    kCountRecentSamples,
    kStatementCount,
};

// Shared rules of these statements: BEGIN IMMEDIATE takes the write lock at once, so any wait for
// another writer happens at begin() under the busy timeout rather than in the middle of a batch.
// In kListRuns an empty text or a 0 parameter means "any", and a LIMIT of -1 means no limit.
// kCloseOpenEvents uses max(t_from, ?2) so no stretch ends before it began. kLoadSamples reads
// both sample tables directly instead of going through the view.
const char* const kSql[kStatementCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "INSERT INTO runs(coordinator, module, module_name, setpoint, end_rule, duration_s,"
    " target_l, planned_start, created, started, ended, state, end_note, run_s, volume_l,"
    " monitored_s, unmonitored_s, sample_count, updated, alarm_count)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
    " ?19, ?20)",
    "UPDATE runs SET coordinator = ?1, module = ?2, module_name = ?3, setpoint = ?4,"
    " end_rule = ?5, duration_s = ?6, target_l = ?7, planned_start = ?8, created = ?9,"
    " started = ?10, ended = ?11, state = ?12, end_note = ?13, run_s = ?14, volume_l = ?15,"
    " monitored_s = ?16, unmonitored_s = ?17, sample_count = ?18, updated = ?19,"
    " alarm_count = ?20 WHERE id = ?21",
    // What a tick changes of a run under way; no indexed column, so no index is touched.
    "UPDATE runs SET run_s = ?2, volume_l = ?3, monitored_s = ?4, unmonitored_s = ?5,"
    " sample_count = ?6, updated = ?7, alarm_count = ?8 WHERE id = ?1",
    "INSERT INTO events(run_id, kind, t_from, t_to, result, text) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    "UPDATE events SET t_to = ?2, result = ?3, text = ?4 WHERE id = ?1",
    "INSERT INTO samples_recent(run_id, seq, t, flow, setpoint, status)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    "INSERT INTO calibrations(run_id, phase, flow, setpoint, meter, t)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    "UPDATE runs SET pre_flow = CASE WHEN ?2 = 'pre' THEN ?3 ELSE pre_flow END,"
    " post_flow = CASE WHEN ?2 = 'post' THEN ?3 ELSE post_flow END WHERE id = ?1",
    "UPDATE events SET t_to = max(t_from, ?2) WHERE run_id = ?1 AND t_to IS NULL",
    "SELECT " RUN_COLUMNS " FROM runs WHERE coordinator = ?1 AND state <> 'ended' ORDER BY id",
    "SELECT " RUN_COLUMNS " FROM runs WHERE (?1 = '' OR coordinator = ?1)"
    " AND (?2 = 0 OR module = ?2) AND (?3 = 0 OR created >= ?3) AND (?4 = 0 OR created < ?4)"
    " ORDER BY created DESC, id DESC LIMIT ?5",
    "SELECT " RUN_COLUMNS " FROM runs WHERE id = ?1",
    "SELECT id, run_id, kind, t_from, t_to, result, text FROM events WHERE run_id = ?1"
    " ORDER BY t_from, id",
    "SELECT run_id, seq, t, flow, setpoint, status FROM samples_settled WHERE run_id = ?1"
    " UNION ALL SELECT run_id, seq, t, flow, setpoint, status FROM samples_recent"
    " WHERE run_id = ?1 ORDER BY seq",
    "SELECT phase, flow, setpoint, meter, t FROM calibrations WHERE run_id = ?1 ORDER BY id",
    "INSERT INTO samples_settled(run_id, seq, t, flow, setpoint, status)"
    " SELECT run_id, seq, t, flow, setpoint, status FROM samples_recent ORDER BY run_id, seq",
    "DELETE FROM samples_recent",
    "SELECT COUNT(*) FROM samples_recent",
};

// The explicit length keeps any embedded zero bytes, and SQLITE_TRANSIENT makes SQLite take its
// own copy, so the string may go away after the call.
void BindText(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A NULL column gives an empty string; the length comes from sqlite3_column_bytes so embedded zero
// bytes are kept.
std::string ColumnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// Parameters 1 to 20 are shared by kInsertRun and kUpdateRun, and updateRun adds the id as 21.
// pre_flow and post_flow are not bound here, so only kRunCalibration ever writes them.
void BindRun(sqlite3_stmt* s, const SamplingRun& r) {
    BindText(s, 1, r.coordinator);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(r.plan.module));
    BindText(s, 3, r.plan.moduleName);
    sqlite3_bind_double(s, 4, r.plan.setPoint);
    sqlite3_bind_text(s, 5, Runs_EndRuleName(r.plan.endRule), -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 6, r.plan.durationSeconds);
    sqlite3_bind_double(s, 7, r.plan.targetLitres);
    sqlite3_bind_double(s, 8, r.plan.startWall);
    sqlite3_bind_double(s, 9, r.created);
    sqlite3_bind_double(s, 10, r.started);
    sqlite3_bind_double(s, 11, r.ended);
    sqlite3_bind_text(s, 12, Runs_StateName(r.state), -1, SQLITE_STATIC);
    BindText(s, 13, r.endNote);
    sqlite3_bind_double(s, 14, r.runSeconds);
    sqlite3_bind_double(s, 15, r.volumeLitres);
    sqlite3_bind_double(s, 16, r.monitoredSeconds);
    sqlite3_bind_double(s, 17, r.unmonitoredSeconds);
    sqlite3_bind_int64(s, 18, r.sampleCount);
    sqlite3_bind_double(s, 19, r.updated);
    sqlite3_bind_int(s, 20, r.alarmCount);
}

void ReadCalibrationFlow(sqlite3_stmt* s, int i, Calibration* c) {
    // A NULL column means that phase was never calibrated; present is then false and flow is 0.
    c->present = sqlite3_column_type(s, i) != SQLITE_NULL;
    c->flow = c->present ? sqlite3_column_double(s, i) : 0;
}

// Column positions follow RUN_COLUMNS: 21 and 22 are pre_flow and post_flow.
SamplingRun ReadRun(sqlite3_stmt* s) {
    SamplingRun r;
    r.id = sqlite3_column_int64(s, 0);
    r.coordinator = ColumnText(s, 1);
    r.plan.module = static_cast<uint64_t>(sqlite3_column_int64(s, 2));
    r.plan.moduleName = ColumnText(s, 3);
    r.plan.setPoint = sqlite3_column_double(s, 4);
    // The parse result is ignored, so an unknown end rule name leaves r.plan.endRule at its
    // initial value.
    Runs_EndRuleFromName(ColumnText(s, 5).c_str(), &r.plan.endRule);
    r.plan.durationSeconds = sqlite3_column_double(s, 6);
    r.plan.targetLitres = sqlite3_column_double(s, 7);
    r.plan.startWall = sqlite3_column_double(s, 8);
    r.created = sqlite3_column_double(s, 9);
    r.started = sqlite3_column_double(s, 10);
    r.ended = sqlite3_column_double(s, 11);
    // A state name this program does not know is read as Ended.
    if (Runs_StateFromName(ColumnText(s, 12).c_str(), &r.state) != 0) r.state = RunState::Ended;
    r.endNote = ColumnText(s, 13);
    r.runSeconds = sqlite3_column_double(s, 14);
    r.volumeLitres = sqlite3_column_double(s, 15);
    r.monitoredSeconds = sqlite3_column_double(s, 16);
    r.unmonitoredSeconds = sqlite3_column_double(s, 17);
    r.sampleCount = sqlite3_column_int64(s, 18);
    r.updated = sqlite3_column_double(s, 19);
    r.alarmCount = sqlite3_column_int(s, 20);
    ReadCalibrationFlow(s, 21, &r.pre);
    ReadCalibrationFlow(s, 22, &r.post);
    return r;
}

bool IsFull(int code) {
    // An extended result code keeps its primary code in the low 8 bits, so every extended variant
    // of SQLITE_FULL counts as full.
    return code == SQLITE_FULL || (code & 0xFF) == SQLITE_FULL;
}

} // namespace

std::string RunStore_PathIn(const std::string& dataDir) {
    // An empty dataDir gives the bare file name, resolved against the current directory; otherwise
    // the name follows a backslash separator.
    return dataDir.empty() ? "KTR218user_runs.sqlite" : dataDir + "\\KTR218user_runs.sqlite";
}

// Returns -1 so callers can write return fail(...). full_ is set again on each failure, so it
// describes the latest error only.
int RunStore::fail(const char* what) {
    int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_ERROR;
    full_ = IsFull(code);
    error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no store");
    return -1;
}

int RunStore::open(const std::string& path, bool readOnly, std::string* message) {
    // Any connection already open, with its prepared statements, is closed first.
    close();
    path_ = path;
    char host[4096];
    if (PrepareStoreFile(path.c_str(), readOnly ? 1 : 0, host, sizeof host) != 0) {
        *message = "the run store " + path + " cannot be " + (readOnly ? "found" : "created");
        return -1;
    }
    // The flags lack SQLITE_OPEN_CREATE, so the file must already exist once PrepareStoreFile has
    // run. NOFOLLOW refuses a path that is a symbolic link.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(host, &db_, flags, nullptr) != SQLITE_OK) {
        *message = "the run store " + path + " cannot be opened: " + sqlite3_errmsg(db_);
        // sqlite3_open_v2 may hand back a handle even when it fails; the message is read from that
        // handle before close() releases it.
        close();
        return -1;
    }
    return configure(readOnly, message);
}

int RunStore::configure(bool readOnly, std::string* message) {
    readOnly_ = readOnly;
    sqlite3_busy_timeout(db_, static_cast<int>(kRunStoreBusySeconds * 1000));
    // One slot per kSql entry, left null until statement() first prepares it.
    statements_.assign(kStatementCount, nullptr);
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    version_ = rc == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    if (version_ < 0) {
        *message = "the run store " + path_ + " is no database of runs: " + sqlite3_errmsg(db_);
        close();
        return -1;
    }
    // A newer schema is never written. A writable opener reopens the file read-only; that nested
    // open() passes through this same branch with readOnly true and returns 1. path and version
    // are copied first because open() resets path_ and version_.
    if (version_ > RUN_STORE_VERSION) {
        std::string path = path_;
        int version = version_;
        if (!readOnly && open(path, true, message) < 0) return -1;
        readOnly_ = true;
        version_ = version;
        *message = "the run store " + path +
                   " was written by a newer version of the program"
                   " (schema " +
                   std::to_string(version) + ", this one knows up to " +
                   std::to_string(RUN_STORE_VERSION) + "): it is opened read-only";
        return 1;
    }
    // A read-only opener cannot migrate, so a file older than RUN_STORE_VERSION is refused instead
    // of being read with the wrong columns.
    if (readOnly && version_ != RUN_STORE_VERSION) {
        *message = "the run store " + path_ + " is of an older schema: open it once for writing";
        close();
        return -1;
    }
    if (readOnly) return 0;
    return migrate(message);
}

int RunStore::migrate(std::string* message) {
    // WAL and synchronous=NORMAL are set before any migration.
    if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        *message = "the run store " + path_ + " cannot be set up: " + sqlite3_errmsg(db_);
        close();
        return -1;
    }
    // Example: a new empty file reports version 0 and runs steps 0, 1 and 2; a file at version 2
    // runs only kMigrations[2].
    for (int v = version_; v < RUN_STORE_VERSION; ++v) {
        if (begin() != 0 || sqlite3_exec(db_, kMigrations[v], nullptr, nullptr, nullptr) != 0 ||
            commit() != 0) {
            // fail() records the error before rollback() runs. Steps already committed stay
            // committed, and version_ keeps the last one that succeeded.
            fail("migration");
            rollback();
            *message = "the run store " + path_ + " cannot be brought to schema " +
                       std::to_string(v + 1) + ": " + error_;
            close();
            return -1;
        }
        version_ = v + 1;
    }
    // Rows left in samples_recent by an earlier session are counted, so the first settleSamples()
    // threshold includes them. Only writable opens get here.
    sqlite3_stmt* count = statement(kCountRecentSamples);
    recentSamples_ =
        count && sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
    if (count) sqlite3_reset(count);
    return 0;
}

void RunStore::close() {
    // Finalizing a slot that was never prepared (null) is a no-op.
    for (sqlite3_stmt* s : statements_)
        sqlite3_finalize(s);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

sqlite3_stmt* RunStore::statement(int which) {
    if (!db_) return nullptr;
    // Each statement is prepared once, with the persistent hint, and then reused; after close()
    // the db_ check returns before statements_ is indexed.
    sqlite3_stmt*& s = statements_[static_cast<size_t>(which)];
    if (!s && sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
                  SQLITE_OK) {
        fail("prepare");
        s = nullptr;
    }
    if (s) {
        // Resetting and clearing bindings on each fetch means every parameter a caller leaves
        // unbound is NULL. insertEvent and updateEvent rely on this to write an open t_to.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    return s;
}

// Runs a statement that returns no rows. 0 or -1.
int RunStore::step(sqlite3_stmt* s) {
    if (!s) return -1;
    int rc = sqlite3_step(s);
    // The reset right after the step ends the statement. Any result other than SQLITE_DONE,
    // including SQLITE_ROW, is a failure.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return fail("write");
    return 0;
}

int RunStore::begin() {
    // A read-only store refuses without touching SQLite; error_ is set, and full_ keeps its
    // earlier value.
    return readOnly_ ? (error_ = "the run store is read-only", -1) : step(statement(kBegin));
}

int RunStore::commit() {
    return step(statement(kCommit));
}

void RunStore::rollback() {
    // Rolls back only while a transaction is open, so it can be called after any failure,
    // including a failed begin().
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int RunStore::insertRun(SamplingRun* run) {
    sqlite3_stmt* s = statement(kInsertRun);
    if (!s) return -1;
    BindRun(s, *run);
    if (step(s) != 0) return -1;
    // Read immediately after the insert, while the new row is still the connection's last insert.
    run->id = sqlite3_last_insert_rowid(db_);
    return 0;
}

int RunStore::updateRun(const SamplingRun& run) {
    sqlite3_stmt* s = statement(kUpdateRun);
    if (!s) return -1;
    BindRun(s, run);
    sqlite3_bind_int64(s, 21, run.id);
    return step(s);
}

// Here the id is parameter 1, unlike in updateRun, where it is 21.
int RunStore::updateRunProgress(const SamplingRun& run) {
    sqlite3_stmt* s = statement(kUpdateProgress);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, run.id);
    sqlite3_bind_double(s, 2, run.runSeconds);
    sqlite3_bind_double(s, 3, run.volumeLitres);
    sqlite3_bind_double(s, 4, run.monitoredSeconds);
    sqlite3_bind_double(s, 5, run.unmonitoredSeconds);
    sqlite3_bind_int64(s, 6, run.sampleCount);
    sqlite3_bind_double(s, 7, run.updated);
    sqlite3_bind_int(s, 8, run.alarmCount);
    return step(s);
}

int RunStore::insertEvent(RunEvent* e) {
    sqlite3_stmt* s = statement(kInsertEvent);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, e->runId);
    sqlite3_bind_text(s, 2, Runs_EventName(e->kind), -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 3, e->from);
    if (!e->open()) sqlite3_bind_double(s, 4, e->to); // else NULL: the stretch lasts
    sqlite3_bind_int(s, 5, e->result);
    BindText(s, 6, e->text);
    if (step(s) != 0) return -1;
    e->id = sqlite3_last_insert_rowid(db_);
    return 0;
}

int RunStore::updateEvent(const RunEvent& e) {
    sqlite3_stmt* s = statement(kUpdateEvent);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, e.id);
    // When the event is still open, parameter 2 stays unbound, so t_to is written as NULL.
    if (!e.open()) sqlite3_bind_double(s, 2, e.to);
    sqlite3_bind_int(s, 3, e.result);
    BindText(s, 4, e.text);
    return step(s);
}

int RunStore::insertSample(const RunSample& x) {
    sqlite3_stmt* s = statement(kInsertSample);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, x.runId);
    sqlite3_bind_int64(s, 2, x.seq);
    sqlite3_bind_double(s, 3, x.wall);
    sqlite3_bind_double(s, 4, static_cast<double>(x.flow));
    sqlite3_bind_double(s, 5, static_cast<double>(x.setPoint));
    sqlite3_bind_int(s, 6, x.status);
    if (step(s) != 0) return -1;
    // Counted only after a successful insert; the count is kept in this object and not read back
    // from the file.
    ++recentSamples_;
    return 0;
}

int RunStore::settleSamples(bool now) {
    // Example with the threshold of 1000: 999 waiting rows and now false does nothing; 1000
    // waiting rows, or any rows with now true, are copied and then deleted.
    if (recentSamples_ == 0 || (!now && recentSamples_ < kRunStoreSettleSamples)) return 0;
    // Copying before deleting, inside the caller's transaction, means a failure between the two
    // loses no rows once the caller rolls back.
    if (step(statement(kSettleSamples)) != 0 || step(statement(kClearRecentSamples)) != 0)
        return -1;
    recentSamples_ = 0;
    return 0;
}

int RunStore::insertCalibration(long long runId, CalibrationPhase phase, const Calibration& c) {
    sqlite3_stmt* s = statement(kInsertCalibration);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, runId);
    sqlite3_bind_text(s, 2, Calibration_PhaseName(phase), -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 3, c.flow);
    sqlite3_bind_double(s, 4, c.setPoint);
    BindText(s, 5, c.meter);
    sqlite3_bind_double(s, 6, c.wall);
    if (step(s) != 0) return -1;
    // Both writes belong to the caller's transaction, so the calibration row and the run row's
    // pre_flow or post_flow value change together.
    s = statement(kRunCalibration); // the run's row keeps the latest of each for the list
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, runId);
    sqlite3_bind_text(s, 2, Calibration_PhaseName(phase), -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 3, c.flow);
    return step(s);
}

int RunStore::closeOpenEvents(long long runId, double wall) {
    sqlite3_stmt* s = statement(kCloseOpenEvents);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, runId);
    sqlite3_bind_double(s, 2, wall);
    return step(s);
}

// Appends to *runs without clearing it; rows read before a failure stay appended.
int RunStore::readRuns(sqlite3_stmt* s, std::vector<SamplingRun>* runs) {
    if (!s) return -1;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        runs->push_back(ReadRun(s));
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? 0 : fail("read");
}

int RunStore::unfinishedRuns(const std::string& coordinator, std::vector<SamplingRun>* runs) {
    sqlite3_stmt* s = statement(kUnfinishedRuns);
    if (!s) return -1;
    BindText(s, 1, coordinator);
    // Only the runs appended by this call get their calibrations loaded.
    size_t first = runs->size();
    if (readRuns(s, runs) != 0) return -1;
    for (size_t i = first; i < runs->size(); ++i)
        if (loadCalibrations((*runs)[i].id, &(*runs)[i]) != 0) return -1;
    return 0;
}

int RunStore::listRuns(const RunFilter& f, std::vector<SamplingRun>* runs) {
    sqlite3_stmt* s = statement(kListRuns);
    if (!s) return -1;
    BindText(s, 1, f.coordinator);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(f.module));
    sqlite3_bind_double(s, 3, f.from);
    sqlite3_bind_double(s, 4, f.to);
    // A limit of 0 or less binds -1, which SQLite treats as no limit. Example: from 1000 and to 0
    // selects runs created at 1000 or later.
    sqlite3_bind_int64(s, 5, f.limit > 0 ? f.limit : -1);
    return readRuns(s, runs);
}

int RunStore::loadRun(long long id, SamplingRun* run) {
    sqlite3_stmt* s = statement(kLoadRun);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, id);
    std::vector<SamplingRun> found;
    if (readRuns(s, &found) != 0) return -1;
    // *run is left untouched when no row has that id.
    if (found.empty()) return 1;
    *run = found.front();
    return loadCalibrations(id, run);
}

int RunStore::loadCalibrations(long long runId, SamplingRun* run) {
    sqlite3_stmt* s = statement(kLoadCalibrations);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, runId);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        // Rows come in id order, so a later row overwrites an earlier one of the same phase and
        // the latest is kept. Any phase other than "pre" fills post.
        Calibration& c = ColumnText(s, 0) == "pre" ? run->pre : run->post;
        c.present = true;
        c.flow = sqlite3_column_double(s, 1);
        c.setPoint = sqlite3_column_double(s, 2);
        c.meter = ColumnText(s, 3);
        c.wall = sqlite3_column_double(s, 4);
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? 0 : fail("read");
}

int RunStore::loadEvents(long long runId, std::vector<RunEvent>* events) {
    sqlite3_stmt* s = statement(kLoadEvents);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, runId);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        RunEvent e;
        e.id = sqlite3_column_int64(s, 0);
        e.runId = sqlite3_column_int64(s, 1);
        // Rows whose kind name is not known are skipped rather than failing the load.
        if (Runs_EventFromName(ColumnText(s, 2).c_str(), &e.kind) != 0) continue;
        e.from = sqlite3_column_double(s, 3);
        // A NULL t_to, meaning the stretch was still open, is read as -1.
        e.to = sqlite3_column_type(s, 4) == SQLITE_NULL ? -1 : sqlite3_column_double(s, 4);
        e.result = sqlite3_column_int(s, 5);
        e.text = ColumnText(s, 6);
        events->push_back(e);
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? 0 : fail("read");
}

int RunStore::loadSamples(long long runId, std::vector<RunSample>* samples) {
    sqlite3_stmt* s = statement(kLoadSamples);
    if (!s) return -1;
    sqlite3_bind_int64(s, 1, runId);
    int rc;
    // Rows come from both sample tables, ordered by seq. Flow values are narrowed to float, and a
    // NULL flow or set-point reads as 0.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        RunSample x;
        x.runId = sqlite3_column_int64(s, 0);
        x.seq = sqlite3_column_int64(s, 1);
        x.wall = sqlite3_column_double(s, 2);
        x.flow = static_cast<float>(sqlite3_column_double(s, 3));
        x.setPoint = static_cast<float>(sqlite3_column_double(s, 4));
        x.status = sqlite3_column_int(s, 5);
        samples->push_back(x);
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? 0 : fail("read");
}
