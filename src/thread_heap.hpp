#pragma once

#include <cstdint>

#include "job_count.hpp"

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
