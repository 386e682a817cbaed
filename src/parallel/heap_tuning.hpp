#pragma once

#include <cstdint>

#include "parallel/job_count.hpp"

// How the C library's heap is tuned for a run of several threads: every setting of it is here.

// What the threads of a run allocate from here on.
enum class HeapUse : std::uint8_t {
  // Few large blocks that live long: a price file's batch.
  FewLargeBlocks,
  // Many blocks of up to a few MiB: a chunk's text, a toll's matrices.
  ManyBlocks,
};

// Keeps the heap of a run of several threads close to what it holds, for `use`. Each thread
// allocates from an arena of its own, and what is freed there stays with that arena, unused by
// the others: with more than one thread in `jobs`, large blocks are mapped on their own and the
// free top of an arena goes back to the system, from 256 KiB and 128 KiB on for few large
// blocks, from 4 MiB on for many (mapping or giving back each of them afresh would cost more
// time in the kernel than the run saves). Nothing changes for one thread.
void keep_heap_small(JobCount jobs, HeapUse use);

// Readies the heap of a run of several threads for the millions of small blocks of a toll file's
// records: each thread's arena then starts with 16 MiB usable, and keeps as much when it gives
// memory back. An arena otherwise grows a page or so at a time, and each growth changes the
// protection of its memory, which takes the lock on the process's memory map that every page
// fault of every other thread waits for: on 15 threads, a third of the time spent reading a
// toll file went there. Nothing changes for one thread.
void expect_many_small_blocks(JobCount jobs);

// Gives the free memory at the top of every thread's heap back to the system at once: for what
// a piece of work read on one thread leaves when it is freed on another, which the first would
// otherwise keep unused by the others.
void give_back_free_heap();

// Gives the free memory at the top of every thread's heap back to the system at once: for what
// a piece of work read on one thread leaves when it is freed on another, which the first would
// otherwise keep unused by the others.
void give_back_free_heap();
