#pragma once

#include "job_count.hpp"

// Keeps the heap of a run of several threads close to what it holds. Each thread allocates from
// an arena of its own, and a large block freed there stays with that arena, unused by the
// others: with more than one thread in `jobs`, blocks from 256 KiB on (a chunk's text, a price
// file's batch) are mapped on their own and go back to the system once freed. Nothing changes
// for one thread.
void keep_heap_small(JobCount jobs);
