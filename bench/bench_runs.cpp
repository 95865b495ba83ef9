// Sampling runs: their cost on the record path, and the run store's list and size.
//
//   record   the service of one record as the program does it (decode, module model, record
//            log line; the log synced once per tick) against the same with a run under way on
//            every module and the run store written once per tick; 20 modules, a record of
//            each per tick; rounds A, B, A, B..., medians of CPU microseconds per record, the
//            read/write system calls per record (/proc/self/io) and the store's file
//            operations and syncs per record (a counting SQLite VFS).
//   list     `orlix runs list` on a store of RUNS runs and SAMPLES samples made here
//            (median of 5 runs of the program), and the store's bytes per sample row.
//
//   bench_runs [--quick]      full: 10000 runs, 10 million samples; quick: 1000 and 1 million

#include "coordinator/record.h"
#include "pumps/model.h"
#include "pumps/record_log.h"
#include "pumps/run_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn in RunList so the spawned orlix gets this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// ---- a SQLite VFS that counts the file operations under the default one --------------------

long g_fileOps = 0, g_syncs = 0;
// The VFS that was the default at install time; every counting file forwards its work to a file
// opened through it.
sqlite3_vfs* g_real = nullptr;
// A copy of the default VFS in which only the name, the per-file size, xOpen and pNext are
// replaced, so everything that is not a file (randomness, time, access checks) still goes straight
// to the default.
sqlite3_vfs g_counting;

// SQLite allocates szOsFile bytes for each open file and passes them as a sqlite3_file*, so base
// must stay the first member for the casts in Real and Open to hold; real is a separate allocation
// sized for the default VFS.
struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};
// One method table shared by all counting files, filled in by InstallCountingVfs.
sqlite3_io_methods g_methods;

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<CountingFile*>(f)->real;
}

// Counts one file operation, then returns whatever the default VFS's method returns; the ## form
// lets the argument list be empty.
#define FORWARD(name, ...)                                                                         \
    ++g_fileOps;                                                                                   \
    return Real(f)->pMethods->name(Real(f), ##__VA_ARGS__)

// Open sets the counting methods even when the real open failed, so the real file may have no
// methods here; then its xClose is skipped, but its allocation is freed in every case.
int Close(sqlite3_file* f) {
    ++g_fileOps;
    int r = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    sqlite3_free(Real(f));
    return r;
}
int ReadF(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    FORWARD(xRead, b, n, o);
}
int WriteF(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    FORWARD(xWrite, b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 s) {
    FORWARD(xTruncate, s);
}
// A sync is counted twice: once in g_syncs and once as a file operation through FORWARD.
int Sync(sqlite3_file* f, int flags) {
    ++g_syncs;
    FORWARD(xSync, flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) {
    FORWARD(xFileSize, s);
}
int Lock(sqlite3_file* f, int l) {
    FORWARD(xLock, l);
}
int Unlock(sqlite3_file* f, int l) {
    FORWARD(xUnlock, l);
}
int CheckLock(sqlite3_file* f, int* r) {
    FORWARD(xCheckReservedLock, r);
}
// File control, sector size, device characteristics and the shared-memory barrier are forwarded
// without counting, so g_fileOps leaves out these queries.
int Control(sqlite3_file* f, int op, void* a) {
    return Real(f)->pMethods->xFileControl(Real(f), op, a);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int Device(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int p, int s, int e, void volatile** a) {
    FORWARD(xShmMap, p, s, e, a);
}
int ShmLock(sqlite3_file* f, int o, int n, int fl) {
    FORWARD(xShmLock, o, n, fl);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int d) {
    FORWARD(xShmUnmap, d);
}
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    FORWARD(xFetch, o, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    FORWARD(xUnfetch, o, p);
}

// The real file is zeroed so its pMethods stays null if the default xOpen fails, which is what
// Close tests for.
int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
    auto* cf = reinterpret_cast<CountingFile*>(f);
    cf->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_real->szOsFile));
    std::memset(cf->real, 0, static_cast<size_t>(g_real->szOsFile));
    ++g_fileOps;
    int r = g_real->xOpen(g_real, name, cf->real, flags, out);
    f->pMethods = &g_methods;
    return r;
}

// Must run before any store is opened: registering with 1 makes the counting VFS the default, so
// RunStore and sqlite3_open pick it up without naming it. Version 3 exposes the shm and fetch
// members, and the brace list must follow the field order of sqlite3_io_methods.
void InstallCountingVfs() {
    g_real = sqlite3_vfs_find(nullptr);
    g_methods = {3,       Close,      ReadF,     WriteF,  Truncate,   Sync,   FileSize,
                 Lock,    Unlock,     CheckLock, Control, SectorSize, Device, ShmMap,
                 ShmLock, ShmBarrier, ShmUnmap,  Fetch,   Unfetch};
    g_counting = *g_real;
    g_counting.zName = "counting";
    g_counting.szOsFile = sizeof(CountingFile);
    g_counting.xOpen = Open;
    g_counting.pNext = nullptr;
    sqlite3_vfs_register(&g_counting, 1);
}

// ---- measuring -----------------------------------------------------------------------------

double CpuSeconds() {
    // Processor time of the whole process, all threads included, not wall time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Read and write system calls of the process so far.
long IoCalls() {
    // Each line reads as a key such as "syscr:" and a number; if the file cannot be opened the
    // loop never runs and 0 comes back, so every figure derived from it is 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0, total = 0;
    while (io >> key >> value)
        if (key == "syscr:" || key == "syscw:") total += value;
    return total;
}

// Takes a copy so the caller's order is kept; for an even count the upper middle is taken, and
// with 5 rounds that is index 2. An empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Modules per tick, and so records per tick.
constexpr int kModules = 20;

// One entry per round in each vector; Print reports their medians.
struct Side {
    std::vector<double> us, calls, fileOps, syncs;
};

// One round: ticks of kModules records each, through the program's record service, with or
// without runs; per-record figures appended to side.
void Round(bool runs, bool stored, const std::string& dir, int ticks, Side* side) {
    PumpModel model;
    RecordLog log;
    log.setDirectory(dir);
    RunStore store;
    std::string message;
    // Removed before each round so a stored round starts with an empty store.
    fs::remove(dir + "/runs.sqlite");
    if (stored && store.open(dir + "/runs.sqlite", false, &message) != 0) std::abort();
    // Without a store the engine is given a null pointer; that is the "runs, no store" side.
    RunEngine engine("C0FFEE01", stored ? &store : nullptr);
    std::vector<std::string> records(kModules);
    // Setup: each module's record is encoded once here, so the timed loop only decodes.
    for (int m = 0; m < kModules; ++m) {
        KTR218Record r{};
        // Identities 0x1000 to 0x1013 and addresses 0 to 19 keep the 20 modules distinct.
        r.identity = 0x1000 + static_cast<uint64_t>(m);
        r.networkAddress = static_cast<uint16_t>(m);
        r.status = 1;
        r.readings[0] = r.readings[1] = r.readings[2] = r.readings[3] = 10;
        r.setPoint = 10;
        char text[KTR218_RECORD_LEN + 1];
        KTR218_EncodeRecord(&r, text);
        records[static_cast<size_t>(m)] = text;
        if (!runs) continue;
        // The engine sees the module first, then a manual run is planned; the two passes feed each
        // command's result back, so commands raised by the first results are answered as well.
        engine.onRecord(r, 0, 1797429600.0);
        RunPlan plan;
        plan.module = r.identity;
        plan.setPoint = 10;
        plan.endRule = RunEndRule::Manual;
        long long id = 0;
        engine.plan(plan, 0, 1797429600.0, &id, &message);
        for (int i = 0; i < 2; ++i)
            for (const RunCommand& c : engine.takeCommands())
                engine.onCommandResult(c, 0, 0, 1797429600.0);
    }
    // Setup writes are flushed before the baselines, so none of them count toward the per-record
    // figures.
    engine.flush(1797429600.0);
    long calls0 = IoCalls(), ops0 = g_fileOps, syncs0 = g_syncs;
    double cpu0 = CpuSeconds();
    // Setup used time 0, so the ticks start at 1 on the monotonic clock and one second after setup
    // on the wall clock; both advance one second per tick.
    double now = 1, wall = 1797429601.0;
    for (int t = 0; t < ticks; ++t, now += 1, wall += 1) {
        for (const std::string& text : records) {
            KTR218Record r;
            KTR218_DecodeRecord(text.c_str(), &r);
            const PumpModule* m = model.onRecord(r, now);
            log.record(*m, "AB12CD34", "Hall A", wall);
            if (runs) engine.onRecord(r, now, wall);
        }
        // The log is synced once per tick, not once per record.
        log.sync();
        if (runs) {
            // The tick and the store flush happen only on the runs sides, once per tick.
            engine.tick(now, wall);
            engine.flush(wall);
        }
    }
    // Totals are divided by every record served: 300 ticks × 20 modules gives 6000.
    double n = static_cast<double>(ticks) * kModules;
    side->us.push_back((CpuSeconds() - cpu0) * 1e6 / n);
    side->calls.push_back(static_cast<double>(IoCalls() - calls0) / n);
    side->fileOps.push_back(static_cast<double>(g_fileOps - ops0) / n);
    side->syncs.push_back(static_cast<double>(g_syncs - syncs0) / n);
}

void Print(const char* name, const Side& s) {
    std::printf("  %-18s %7.2f us CPU  %5.2f read/write calls  %5.3f store ops  %5.3f syncs\n",
                name, Median(s.us), Median(s.calls), Median(s.fileOps), Median(s.syncs));
}

void RecordPath(const std::string& dir) {
    Side without, memory, with;
    // The three sides alternate within each round, so drift over the run reaches all of them
    // alike.
    for (int round = 0; round < 5; ++round) {
        Round(false, false, dir, 300, &without);
        Round(true, false, dir, 300, &memory);
        Round(true, true, dir, 300, &with);
    }
    std::printf("record path, per record (medians of 5 rounds of 300 ticks x %d modules):\n",
                kModules);
    Print("without runs:", without);
    Print("runs, no store:", memory);
    Print("runs and store:", with);
    // Ratio of median CPU per record with runs and store against without runs.
    std::printf("  ratio %.2fx (goal <= 1.5x)\n", Median(with.us) / Median(without.us));
}

// ---- a big store and `orlix runs list` -----------------------------------------------------

void MakeStore(const std::string& path, int runs, long long samples) {
    RunStore store;
    std::string message;
    fs::remove(path);
    if (store.open(path, false, &message) != 0) std::abort();
    // Integer division: 10,000,000 samples over 10,000 runs gives 1000 per run, and any remainder
    // is dropped.
    long long perRun = samples / runs;
    double wall = 1797429600.0;
    store.begin();
    for (int i = 0; i < runs; ++i) {
        SamplingRun run;
        run.coordinator = "C0FFEE01";
        run.plan.module = 0x1000 + static_cast<uint64_t>(i % 20);
        run.plan.moduleName = "Module " + std::to_string(i % 20);
        run.plan.setPoint = 10;
        run.plan.durationSeconds = static_cast<double>(perRun);
        run.created = run.started = wall;
        run.ended = wall + static_cast<double>(perRun);
        run.state = RunState::Ended;
        run.endNote = RUN_END_DURATION;
        run.runSeconds = static_cast<double>(perRun);
        run.sampleCount = perRun;
        store.insertRun(&run);
        // Samples are one second apart and their value steps 10.0, 10.1 … 10.6 before repeating.
        for (long long s = 0; s < perRun; ++s)
            store.insertSample(
                {run.id, s, wall + static_cast<double>(s), 10.0f + (s % 7) * 0.1f, 10.0f, 1});
        // Samples are settled and committed every 100 runs (after runs 99, 199, …), so a
        // transaction never holds more than 100 runs.
        if (i % 100 == 99) {
            store.settleSamples(true);
            store.commit();
            store.begin();
        }
        // The next run starts 60 s after this one ends.
        wall += static_cast<double>(perRun) + 60;
    }
    store.settleSamples(true);
    store.commit();
    // The WAL is checkpointed and truncated, so the main file holds all the data when List reads
    // its size.
    sqlite3_exec(store.handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

double BytesPerSample(const std::string& path, long long samples) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    double bytes = -1;
    if (sqlite3_prepare_v2(
            db,
            "SELECT SUM(pgsize) FROM dbstat WHERE name IN ('samples', 'samples_settled', "
            "'samples_recent')",
            -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        bytes = sqlite3_column_double(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    // dbstat is a compile-time option of SQLite; when the query fails, bytes stays -1 and the
    // whole file stands in for the three sample tables.
    if (bytes < 0) bytes = static_cast<double>(fs::file_size(path)); // no dbstat: the whole file
    return bytes / static_cast<double>(samples);
}

// Wall seconds of `orlix runs --store path list`, or of `orlix --version` for an empty path;
// the processor seconds it used (user and system) in *cpu.
double RunList(const std::string& path, double* cpu = nullptr) {
    std::string orlix = std::string(ORLIX_BIN_DIR) + "/orlix";
    char* version[] = {orlix.data(), const_cast<char*>("--version"), nullptr};
    char* argv[] = {orlix.data(),
                    const_cast<char*>("runs"),
                    const_cast<char*>("--store"),
                    const_cast<char*>(path.c_str()),
                    const_cast<char*>("list"),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so the listing is not printed here.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Timing starts before the spawn, so the process start is included; the `--version` run
    // measures that start alone.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, path.empty() ? version : argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    // Failure to spawn, a signal or a nonzero exit gives -1 and leaves *cpu unchanged.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    // User and system time: seconds and microseconds are summed separately, then combined.
    if (cpu)
        *cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void List(const std::string& dir, int runs, long long samples) {
    std::string path = dir + "/big.sqlite";
    auto t0 = std::chrono::steady_clock::now();
    MakeStore(path, runs, samples);
    double made = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("store of %d runs and %lld samples made in %.1f s: %.1f MB, %.1f bytes per "
                "sample row\n",
                runs, samples, made, static_cast<double>(fs::file_size(path)) / 1e6,
                BytesPerSample(path, samples));
    std::vector<double> times, start, query, cpu, startCpu;
    // Each of the 5 rounds times the listing, the bare start and the same listing in-process,
    // where the process start does not count.
    for (int i = 0; i < 5; ++i) {
        double c = 0, sc = 0;
        times.push_back(RunList(path, &c));
        start.push_back(RunList("", &sc));
        cpu.push_back(c);
        startCpu.push_back(sc);
        RunStore store;
        std::string message;
        std::vector<SamplingRun> runs;
        auto t = std::chrono::steady_clock::now();
        store.open(path, true, &message);
        store.listRuns({}, &runs);
        query.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    }
    std::printf("orlix runs list: median %.3f s of 5 (goal < 0.2 s), %.3f s CPU; `orlix "
                "--version` alone %.3f s, %.3f s CPU; the store opened and listed in-process "
                "%.3f s\n",
                Median(times), Median(cpu), Median(start), Median(startCpu), Median(query));
    fs::remove(path);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // Installed first, so every store opened afterwards is counted.
    InstallCountingVfs();
    // Named with the process id and removed as a whole at the end.
    std::string dir = fs::temp_directory_path() / ("bench-runs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    RecordPath(dir);
    // Both sizes give 1000 samples per run; only the number of runs changes.
    List(dir, quick ? 1000 : 10000, quick ? 1000000LL : 10000000LL);
    fs::remove_all(dir);
    return 0;
}
