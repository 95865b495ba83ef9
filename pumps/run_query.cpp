/*
 * Counts the runs that match a filter with one prepared SQLite statement whose conditions are
 * those of RunStore::listRuns; a zero module or time bound leaves that condition out, so the count
 * covers the same rows that a listing without its limit would show.
 */
#include "pumps/run_query.h"

#include <sqlite3.h>

namespace {

// The same conditions as RunStore::listRuns.
const char kCountRuns[] = "SELECT count(*) FROM runs WHERE (?1 = '' OR coordinator = ?1)"
                          " AND (?2 = 0 OR module = ?2) AND (?3 = 0 OR created >= ?3)"
                          " AND (?4 = 0 OR created < ?4)";

} // namespace

int RunStore_CountRuns(RunStore& store, const RunFilter& f, long long* count) {
    sqlite3* db = store.handle();
    sqlite3_stmt* s = nullptr;
    // Returns -1 when the store has no open handle, count is null or the statement fails to
    // prepare; finalizing a null statement does nothing in SQLite.
    if (!db || !count || sqlite3_prepare_v2(db, kCountRuns, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return -1;
    }
    sqlite3_bind_text(s, 1, f.coordinator.c_str(), static_cast<int>(f.coordinator.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(f.module));
    sqlite3_bind_double(s, 3, f.from);
    sqlite3_bind_double(s, 4, f.to);
    int rc = sqlite3_step(s);
    // count(*) always yields one row, so any other step result is an error and *count is left as
    // it was.
    if (rc == SQLITE_ROW) *count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return rc == SQLITE_ROW ? 0 : -1;
}
