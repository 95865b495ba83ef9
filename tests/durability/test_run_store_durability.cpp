// The run store when its writer is killed with SIGKILL at random moments, and when the disk
// is full: what the writer said it had committed is always there, the runs agree with their
// samples, and the file passes SQLite's integrity check.
#include "pumps/run_engine.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Returns the first column of the first row as an integer, or -1 when the statement does not
// prepare or gives no row, so an EXPECT_GE against a committed count fails instead of passing on
// zero.
long long Count(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return -1;
    long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

// On a prepare failure it returns SQLite's error message, so a failed integrity check prints that
// reason in place of "ok"; a statement with no row gives an empty string.
std::string Text(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    std::string t = sqlite3_step(s) == SQLITE_ROW
                        ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                        : "";
    sqlite3_finalize(s);
    return t;
}

// Runs whose sample count differs from the samples they have: a tick written by halves.
const char kTorn[] = "SELECT COUNT(*) FROM runs WHERE sample_count <>"
                     " (SELECT COUNT(*) FROM samples WHERE samples.run_id = runs.id)";

// pid and out stay -1 when spawning or the pipe fails; said gathers everything read from the
// writer's standard output, across ReadLines and ReadRest.
struct Writer {
    pid_t pid = -1;
    int out = -1;
    std::string said; // what it printed
};

// Runs the program named by RUN_STORE_WRITER with the database path as its only argument, its
// standard output sent into a pipe the test reads.
Writer StartWriter(const std::string& path) {
    Writer w;
    int fds[2];
    if (pipe(fds) != 0) return w;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string program = RUN_STORE_WRITER;
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&w.pid, argv[0], &actions, nullptr, argv, environ) != 0) w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end so that, once the child dies, read returns 0 and
    // ReadRest stops.
    close(fds[1]);
    w.out = fds[0];
    return w;
}

// Reads what the writer printed until it has said "committed" lines times (10 s at most).
bool ReadLines(Writer& w, int lines) {
    // The deadline is fixed once, so the 10 s cover all the reads together, not each one.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[4096];
    // Only finished lines count. With lines = 3 and said = "committed 1 5\ncommitted 2 9\ncomm"
    // there are 2 newlines, so it keeps reading.
    while (std::count(w.said.begin(), w.said.end(), '\n') < lines) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p = {w.out, POLLIN, 0};
        // Gives up when the deadline has passed, or when poll times out or fails; end of file
        // gives up below.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        ssize_t n = read(w.out, buf, sizeof buf);
        if (n <= 0) return false;
        w.said.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Blocks until end of file. It is called after waitpid, so this picks up every line the writer
// printed between ReadLines returning and the kill.
void ReadRest(Writer& w) {
    char buf[4096];
    ssize_t n;
    while ((n = read(w.out, buf, sizeof buf)) > 0)
        w.said.append(buf, static_cast<size_t>(n));
}

// The runs and samples of the last whole "committed" line.
bool LastCommitted(const std::string& said, long long* runs, long long* samples) {
    // Takes the line that ends at the last newline, so a line cut short by the kill is ignored.
    // For "committed 3 30\ncommitted 4 4", end is 14, no newline comes before it, start is 0, and
    // 3 30 is parsed.
    size_t end = said.rfind('\n');
    if (end == std::string::npos) return false;
    size_t start = said.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return std::sscanf(said.c_str() + start, "committed %lld %lld", runs, samples) == 2;
}

int Trials() {
    // A positive ORLIX_KILL_TRIALS sets the count; unset, zero, negative or non-numeric values
    // give 30.
    const char* env = std::getenv("ORLIX_KILL_TRIALS");
    return env && std::atoi(env) > 0 ? std::atoi(env) : 30;
}

class RunStoreDurability : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a fresh directory; TearDown removes it together with the database inside.
        char tmpl[] = "/tmp/orlix-runstore-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/runs.sqlite";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_, path_;
};

TEST_F(RunStoreDurability, KilledWriterLosesNothingItHadCommitted) {
    // The fixed seed makes the same lines and kill moments repeat on every run.
    std::mt19937 random(218);
    std::uniform_int_distribution<int> lines(1, 40);
    std::uniform_int_distribution<int> moment(0, 3000); // microseconds after that line
    const int trials = Trials();
    // Every trial starts a new writer on the same file, so each trial also opens what the earlier
    // kills left behind.
    for (int trial = 0; trial < trials; ++trial) {
        Writer w = StartWriter(path_);
        ASSERT_GT(w.pid, 0);
        ASSERT_TRUE(ReadLines(w, lines(random))) << "trial " << trial << ": " << w.said;
        // The random moment of the kill is the point of this wait.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        // SIGKILL cannot be caught, so the writer gets no chance to finish or roll back a
        // transaction.
        kill(w.pid, SIGKILL);
        int status = 0;
        waitpid(w.pid, &status, 0);
        ReadRest(w);
        close(w.out);
        // The kill must be what ended the writer; a writer that exited by itself would not test a
        // kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "trial " << trial;
        long long runs = 0, samples = 0;
        ASSERT_TRUE(LastCommitted(w.said, &runs, &samples)) << w.said;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok") << "trial " << trial;
        // At least, not exactly: the writer may have committed a tick it was killed before
        // printing.
        EXPECT_GE(Count(db, "SELECT COUNT(*) FROM runs"), runs) << "trial " << trial;
        EXPECT_GE(Count(db, "SELECT COUNT(*) FROM samples"), samples) << "trial " << trial;
        // Zero torn runs means that no tick's run row and samples were stored apart.
        EXPECT_EQ(Count(db, kTorn), 0) << "trial " << trial;
        sqlite3_close(db);
    }
    std::printf("%d kill -9 trials, every committed tick there after each\n", trials);
}

// A tmpfs of its own, so that the disk can be filled; only where the test may mount one.
class FullDisk : public RunStoreDurability {
  protected:
    void SetUp() override {
        RunStoreDurability::SetUp();
        // Mounted over the directory the base SetUp just made, so the database lives on the 1 MiB
        // tmpfs. Mounting needs privileges, hence the skip.
        mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
        if (!mounted_) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    void TearDown() override {
        // MNT_DETACH detaches the mount even if something still holds it, so remove_all then
        // deletes an empty directory.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        RunStoreDurability::TearDown();
    }
    // Fills what is left of the disk; false when it could not.
    bool Fill() {
        // Flushing each 4096-byte block makes a write fail at the block where space runs out. A
        // stream that went bad means the disk filled.
        std::ofstream filler(dir_ + "/filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
        return !filler;
    }
    bool mounted_ = false;
};

KTR218Record Record(bool on) {
    // Identity and network address are the 9 that plan.module names; status is 1 only when on.
    KTR218Record r{};
    r.identity = 9;
    r.networkAddress = 9;
    r.status = on ? 1 : 0;
    r.flowRate = 10;
    r.setPoint = 10;
    return r;
}

bool Said(RunEngine& engine, const char* text) {
    // Looks through what takeChanges returns for any text containing the phrase.
    for (const RunChange& c : engine.takeChanges())
        if (c.text.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(FullDisk, TheUserIsToldPollingGoesOnAndNothingStoredIsLost) {
    RunStore store;
    std::string message;
    ASSERT_EQ(store.open(path_, false, &message), 0) << message;
    RunEngine engine("C0FFEE01", &store);
    RunPlan plan;
    plan.module = 9;
    plan.setPoint = 10;
    plan.endRule = RunEndRule::Manual;
    long long id = 0;
    double now = 0, wall = 1797429600.0;
    // One record with status 0 before the plan, then two rounds that answer every pending command
    // with result 0.
    engine.onRecord(Record(false), now, wall);
    ASSERT_EQ(engine.plan(plan, now, wall, &id, &message), 0) << message;
    for (auto c : engine.takeCommands())
        engine.onCommandResult(c, 0, now, wall);
    for (auto c : engine.takeCommands())
        engine.onCommandResult(c, 0, now, wall);
    // Feeds that many on-records, each 0.01 s after the last, then ticks and returns what flush
    // gives: 0 when written.
    auto tick = [&](int records) {
        for (int i = 0; i < records; ++i)
            engine.onRecord(Record(true), now += 0.01, wall += 0.01);
        engine.tick(now, wall);
        return engine.flush(wall);
    };
    // These samples are written while space is left; they are what must survive the full disk.
    ASSERT_EQ(tick(100), 0);
    ASSERT_TRUE(Fill());
    int refused = 0;
    // Up to 50 ticks of 2000 records, stopping at the first one the store refuses.
    for (int t = 0; t < 50 && refused == 0; ++t)
        refused += tick(2000) != 0;
    ASSERT_GT(refused, 0) << "the full disk took every tick";
    EXPECT_TRUE(Said(engine, "run store: not written"));
    EXPECT_EQ(tick(10), -1); // still full: polling goes on, the batch waits
    sqlite3* db = nullptr;
    // A read-only connection is opened while the disk is full and kept open, so it sees the rows
    // written after space returns.
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    long long before = Count(db, "SELECT COUNT(*) FROM samples");
    EXPECT_GE(before, 99);
    EXPECT_EQ(Count(db, kTorn), 0);
    // Freeing the filler lets the next flush write the batch that waited.
    fs::remove(dir_ + "/filler");
    ASSERT_EQ(tick(10), 0);
    EXPECT_TRUE(Said(engine, "run store: written again"));
    // The file's sample count equals the engine's count for the run, so no record held back while
    // the disk was full was lost or written twice.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM samples"), engine.find(id)->sampleCount);
    EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
    sqlite3_close(db);
}

} // namespace
