#pragma once
// Questions about the run store that a window asks besides the runs themselves.
#include "pumps/run_store.h"

// How many runs the filter matches (its limit is not applied). 0 and *count, or -1.
int RunStore_CountRuns(RunStore& store, const RunFilter& filter, long long* count);
