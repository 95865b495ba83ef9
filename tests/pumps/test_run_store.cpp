// The run store's file: stores of versions 1 and 2 brought forward, samples settled in batches, a
// store of a newer program opened read-only, what is no store refused, the modes of what it
// creates, and texts kept as they were given.
#include "pumps/run_engine.h"
#include "pumps/run_store.h"

#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// A file as the first version of the program left it: its tables, a run with a flow alarm,
// a calibration and two samples.
const char kVersion1[] =
    "CREATE TABLE runs(id INTEGER PRIMARY KEY, coordinator TEXT NOT NULL, module INTEGER NOT "
    "NULL, module_name TEXT NOT NULL DEFAULT '', setpoint REAL NOT NULL, end_rule TEXT NOT NULL,"
    " duration_s REAL NOT NULL DEFAULT 0, target_l REAL NOT NULL DEFAULT 0, planned_start REAL "
    "NOT NULL DEFAULT 0, created REAL NOT NULL, started REAL NOT NULL DEFAULT 0, ended REAL NOT "
    "NULL DEFAULT 0, state TEXT NOT NULL, end_note TEXT NOT NULL DEFAULT '', run_s REAL NOT NULL "
    "DEFAULT 0, volume_l REAL NOT NULL DEFAULT 0, monitored_s REAL NOT NULL DEFAULT 0, "
    "unmonitored_s REAL NOT NULL DEFAULT 0, sample_count INTEGER NOT NULL DEFAULT 0, updated "
    "REAL NOT NULL DEFAULT 0);"
    "CREATE TABLE events(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, kind TEXT NOT NULL, "
    "t_from REAL NOT NULL, t_to REAL, result INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL "
    "DEFAULT '');"
    "CREATE INDEX events_by_run ON events(run_id, t_from);"
    "CREATE TABLE calibrations(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL, phase TEXT NOT "
    "NULL, flow REAL NOT NULL, setpoint REAL NOT NULL, meter TEXT NOT NULL DEFAULT '', t REAL "
    "NOT NULL);"
    "CREATE INDEX calibrations_by_run ON calibrations(run_id, phase);"
    "CREATE TABLE samples(run_id INTEGER NOT NULL, seq INTEGER NOT NULL, t REAL NOT NULL, flow "
    "REAL, setpoint REAL, status INTEGER NOT NULL, PRIMARY KEY(run_id, seq)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;"
    "INSERT INTO runs(coordinator, module, module_name, setpoint, end_rule, duration_s, created,"
    " started, ended, state, end_note, run_s, volume_l, sample_count) VALUES('C0FFEE01', 77, "
    "'Hall A', 10, 'duration', 60, 1000, 1000, 1060, 'ended', 'duration reached', 60, 0.6, 2);"
    "INSERT INTO events(run_id, kind, t_from, t_to) VALUES(1, 'start', 1000, 1000);"
    "INSERT INTO events(run_id, kind, t_from, t_to) VALUES(1, 'flow alarm', 1010, 1030);"
    "INSERT INTO calibrations(run_id, phase, flow, setpoint, t) VALUES(1, 'pre', 10.1, 10, 990);"
    "INSERT INTO samples VALUES(1, 0, 1010, 10, 10, 1);"
    "INSERT INTO samples VALUES(1, 1, 1020, 10.5, 10, 1);";

// Runs the whole script with sqlite3_exec, which executes its statements one after another in a
// new or existing file. SQLite's own error text is added to a failed assertion, so a broken
// fixture script shows which statement stopped it.
void MakeFile(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

int UserVersion(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
}

// Steps a single-value query once and returns its first column as text, or an empty string when
// there is no row. For example, COUNT(*) over the two fixture samples comes back as "2".
std::string Pragma(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::string v = sqlite3_step(s) == SQLITE_ROW
                        ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                        : "";
    sqlite3_finalize(s);
    return v;
}

// The same file as version 2 left it: the run's alarm count and calibration in its row.
const std::string kVersion2 = std::string(kVersion1) +
                              "ALTER TABLE runs ADD COLUMN alarm_count INTEGER NOT NULL DEFAULT 0;"
                              "ALTER TABLE runs ADD COLUMN pre_flow REAL;"
                              "ALTER TABLE runs ADD COLUMN post_flow REAL;"
                              "UPDATE runs SET alarm_count = 1, pre_flow = 10.1;"
                              "CREATE INDEX runs_by_created ON runs(created);"
                              "CREATE INDEX runs_by_state ON runs(coordinator, state);"
                              "PRAGMA user_version = 2;";

// The name labels the test case through PrintTo and the suite's name generator; sql is the script
// that builds the old file.
struct OldFile {
    const char* name;
    std::string sql;
};
void PrintTo(const OldFile& f, std::ostream* os) {
    *os << f.name;
}
// Each instance starts from a file left by an earlier version and opens it with the current
// RunStore.
class RunStoreOldFile : public ::testing::TestWithParam<OldFile> {};

// Version 1 has no alarm_count or pre_flow columns, so the expected alarmCount of 1 and the
// present pre calibration must come from the 'flow alarm' event and the 'pre' calibration row.
// Version 2 already holds both in the run's row.
TEST_P(RunStoreOldFile, IsBroughtForwardWithItsRunsAndSamplesKept) {
    TempDir dir;
    const std::string path = dir.file("runs.sqlite");
    MakeFile(path, GetParam().sql);
    RunStore store;
    std::string message;
    // Opened with false as the second argument, unlike the reader below that passes true; 0 means
    // the store is open and writable.
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    // Both the object's version and the file's user_version must reach RUN_STORE_VERSION, so the
    // migration is recorded in the file itself.
    EXPECT_EQ(store.version(), RUN_STORE_VERSION);
    EXPECT_EQ(UserVersion(store.handle()), RUN_STORE_VERSION);
    std::vector<SamplingRun> runs;
    ASSERT_EQ(store.listRuns({}, &runs), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].alarmCount, 1); // counted from its events
    EXPECT_EQ(runs[0].plan.moduleName, "Hall A");
    EXPECT_TRUE(runs[0].pre.present);
    std::vector<RunSample> samples;
    // Run id 1 is the only row the script inserted, since an INTEGER PRIMARY KEY starts numbering
    // at 1.
    ASSERT_EQ(store.loadSamples(1, &samples), 0);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_FLOAT_EQ(samples[1].flow, 10.5f);
    // The name samples still answers with the two old rows after the migration.
    EXPECT_EQ(Pragma(store.handle(), "SELECT COUNT(*) FROM samples"), "2");
    EXPECT_EQ(Pragma(store.handle(), "PRAGMA journal_mode"), "wal");
    // integrity_check returns the single row "ok" only when it finds no problem.
    EXPECT_EQ(Pragma(store.handle(), "PRAGMA integrity_check"), "ok");
    // Opened again, nothing is migrated twice.
    store.close();
    // The file's user_version now equals the current version, so this second open must find no
    // step to apply and still see exactly one run.
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    runs.clear();
    ASSERT_EQ(store.listRuns({}, &runs), 0);
    EXPECT_EQ(runs.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, RunStoreOldFile,
                         ::testing::Values(OldFile{"One", kVersion1}, OldFile{"Two", kVersion2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tick's samples are appended and settled in batches: a run's samples read back whole and
// in order before and after, and after the store is opened again.
TEST(RunStoreFile, SamplesReadBackInOrderWhetherSettledOrNot) {
    TempDir dir;
    const std::string path = dir.file("runs.sqlite");
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    // insertRun fills in each run's id, which the sample rows and the checks below use.
    SamplingRun a, b;
    a.coordinator = b.coordinator = "C0FFEE01";
    a.plan.module = 1;
    b.plan.module = 2;
    ASSERT_EQ(store.begin(), 0);
    ASSERT_EQ(store.insertRun(&a), 0);
    ASSERT_EQ(store.insertRun(&b), 0);
    ASSERT_EQ(store.commit(), 0);
    // With n samples for each of two runs, the total 2n equals kRunStoreSettleSamples plus 60, so
    // the rows go past one settle batch and some are settled while others are still recent.
    const long long n = kRunStoreSettleSamples / 2 + 30; // two runs: one settling and more
    // Each pass is one transaction of ten sequence numbers per run, like a tick. The inner bound i
    // < n cuts the last pass short when n is not a multiple of ten.
    for (long long seq = 0; seq < n; seq += 10) {
        ASSERT_EQ(store.begin(), 0);
        for (long long i = seq; i < seq + 10 && i < n; ++i) {
            // Run a gets flow i and status 1, and run b gets flow -i and status 0, so the two
            // runs' rows differ.
            ASSERT_EQ(store.insertSample({a.id, i, 1000.0 + i, 1.0f * i, 5, 1}), 0);
            ASSERT_EQ(store.insertSample({b.id, i, 1000.0 + i, -1.0f * i, 5, 0}), 0);
        }
        // Called once per transaction without an argument. The samples_recent check below shows
        // that this call does not move every row.
        ASSERT_EQ(store.settleSamples(), 0);
        ASSERT_EQ(store.commit(), 0);
    }
    // Each run must give back all n samples with seq 0 to n-1 in order and its own runId, wherever
    // the rows are kept; the total must stay 2n.
    auto check = [&](const char* when) {
        for (const SamplingRun* run : {&a, &b}) {
            std::vector<RunSample> samples;
            ASSERT_EQ(store.loadSamples(run->id, &samples), 0);
            ASSERT_EQ(static_cast<long long>(samples.size()), n) << when;
            for (long long i = 0; i < n; ++i) {
                EXPECT_EQ(samples[static_cast<size_t>(i)].seq, i) << when;
                EXPECT_EQ(samples[static_cast<size_t>(i)].runId, run->id) << when;
            }
        }
        EXPECT_EQ(Pragma(store.handle(), "SELECT COUNT(*) FROM samples"), std::to_string(2 * n));
    };
    // Both tables hold rows at this point, so the first check covers a run split across them.
    EXPECT_NE(Pragma(store.handle(), "SELECT COUNT(*) FROM samples_settled"), "0");
    EXPECT_NE(Pragma(store.handle(), "SELECT COUNT(*) FROM samples_recent"), "0");
    check("some settled");
    store.close();
    ASSERT_EQ(store.open(path, false, &message), 0) << message;
    check("opened again");
    ASSERT_EQ(store.begin(), 0);
    // With true every remaining sample is settled, which leaves samples_recent empty.
    ASSERT_EQ(store.settleSamples(true), 0);
    ASSERT_EQ(store.commit(), 0);
    EXPECT_EQ(Pragma(store.handle(), "SELECT COUNT(*) FROM samples_recent"), "0");
    check("all settled");
}

TEST(RunStoreFile, ANewerVersionIsOpenedReadOnlyAndSaysSo) {
    TempDir dir;
    const std::string path = dir.file("runs.sqlite");
    {
        RunStore store;
        std::string message;
        ASSERT_EQ(store.open(path, false, &message), 0) << message;
        ASSERT_EQ(
            sqlite3_exec(store.handle(), "PRAGMA user_version = 9", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    RunStore store;
    std::string message;
    // 1 means the store opened but only for reading, and the message must say both why and how.
    ASSERT_EQ(store.open(path, false, &message), 1);
    EXPECT_TRUE(store.readOnly());
    EXPECT_NE(message.find("newer version"), std::string::npos) << message;
    EXPECT_NE(message.find("read-only"), std::string::npos) << message;
    std::vector<SamplingRun> runs;
    EXPECT_EQ(store.listRuns({}, &runs), 0); // still read
    // A plan needs a writable store, so the engine refuses it with -1 and names the run store as
    // the reason.
    RunEngine engine("C0FFEE01", &store);
    RunPlan plan;
    plan.module = 1;
    plan.setPoint = 10;
    plan.endRule = RunEndRule::Manual;
    long long id = 0;
    std::string why;
    EXPECT_EQ(engine.plan(plan, 0, 1000, &id, &why), -1);
    EXPECT_NE(why.find("run store"), std::string::npos) << why;
    // The newer version number is left as it was, so nothing was migrated or rewritten.
    EXPECT_EQ(UserVersion(store.handle()), 9);
}

TEST(RunStoreFile, WhatIsNoStoreIsRefusedWithAMessage) {
    TempDir dir;
    // A text file and a folder, both with the store's file extension; neither is an SQLite
    // database.
    WriteFile(dir.file("text.sqlite"), "#PollingInterval 1.0\n"
                                       "this is no database of runs, but a text long enough\n");
    std::filesystem::create_directory(dir.file("folder.sqlite"));
    for (const char* name : {"text.sqlite", "folder.sqlite"}) {
        RunStore store;
        std::string message;
        // -1 is a refusal, and the message must name the file so the user can find it.
        EXPECT_EQ(store.open(dir.file(name), false, &message), -1) << name;
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_FALSE(store.isOpen());
    }
    RunStore store;
    std::string message;
    // When opened with true, a missing file is refused and not created.
    EXPECT_EQ(store.open(dir.file("missing.sqlite"), true, &message), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sqlite")));
}

TEST(RunStoreFile, CreatedWithItsOwnModesWhateverTheUmask) {
    TempDir dir;
    // A umask of 077 alone would leave 0600 files and 0700 folders. It is put back right after the
    // call, before any assertion could end the test early.
    mode_t old = umask(077);
    RunStore store;
    std::string message;
    // Both missing folders, data and data/more, are created along with the file.
    int r = store.open(dir.file("data/more/runs.sqlite"), false, &message);
    umask(old);
    ASSERT_EQ(r, 0) << message;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("data/more/runs.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(dir.file("data/more").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(RunStoreFile, TextsAreKeptAsGivenNeverReadAsSql) {
    TempDir dir;
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(dir.file("runs.sqlite"), false, &message), 0) << message;
    SamplingRun run;
    // Quotes, a semicolon and a comment marker in the texts must come back unchanged, and the runs
    // table must survive, so the values cannot be spliced into the SQL.
    run.coordinator = "C0'; DROP TABLE runs; --";
    run.plan.moduleName = "Hall \"A\", north's";
    run.plan.setPoint = 1;
    ASSERT_EQ(store.begin(), 0);
    ASSERT_EQ(store.insertRun(&run), 0);
    ASSERT_EQ(store.commit(), 0);
    SamplingRun back;
    ASSERT_EQ(store.loadRun(run.id, &back), 0);
    EXPECT_EQ(back.coordinator, run.coordinator);
    EXPECT_EQ(back.plan.moduleName, run.plan.moduleName);
    // An id with no run gives 1, not the -1 of a failure.
    EXPECT_EQ(store.loadRun(run.id + 1, &back), 1);
}

// The program and the monitor share a store: a reader in the middle of a read does not keep
// the writer from committing, and each sees its own coordinator's unfinished runs.
TEST(RunStoreFile, AReaderDoesNotBlockTheWriter) {
    TempDir dir;
    const std::string path = dir.file("runs.sqlite");
    RunStore writer, reader;
    std::string message;
    ASSERT_EQ(writer.open(path, false, &message), 0) << message;
    // The reader opens the same file with true, as the monitor would.
    ASSERT_EQ(reader.open(path, true, &message), 0) << message;
    for (const char* coordinator : {"AAAA0001", "BBBB0002"}) {
        SamplingRun run;
        run.coordinator = coordinator;
        run.plan.setPoint = 1;
        ASSERT_EQ(writer.begin(), 0);
        ASSERT_EQ(writer.insertRun(&run), 0);
        ASSERT_EQ(writer.commit(), 0);
    }
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader.handle(), "SELECT id FROM runs", -1, &s, nullptr),
              SQLITE_OK);
    // Stepping once without finalizing keeps the reader's read transaction open while the writer
    // commits.
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW); // the read stays open
    double before = monotonicSeconds();
    SamplingRun third;
    third.coordinator = "AAAA0001";
    third.plan.setPoint = 1;
    ASSERT_EQ(writer.begin(), 0);
    ASSERT_EQ(writer.insertRun(&third), 0);
    EXPECT_EQ(writer.commit(), 0);
    // The commit must finish well within the busy timeout. In WAL mode the open read does not make
    // the writer wait.
    EXPECT_LT(monotonicSeconds() - before, kRunStoreBusySeconds / 2);
    sqlite3_finalize(s);
    std::vector<SamplingRun> mine;
    // The first and the third run belong to AAAA0001 and neither has ended, so BBBB0002's run is
    // not counted.
    ASSERT_EQ(reader.unfinishedRuns("AAAA0001", &mine), 0);
    EXPECT_EQ(mine.size(), 2u);
}

} // namespace
