#include "parallel/heap_tuning.hpp"

#include <malloc.h>

void keep_heap_small(JobCount jobs, HeapUse use) {
  if (jobs.threads <= 1) {
    return;
  }
  // Fixed thresholds: glibc otherwise raises them to the size of each mapped block freed, up
  // to 32 MiB for mapping and 64 MiB for giving back the free top of an arena, which each
  // thread's arena then keeps.
  constexpr int kib = 1024;
  if (use == HeapUse::FewLargeBlocks) {
    ::mallopt(M_MMAP_THRESHOLD, 256 * kib);
    ::mallopt(M_TRIM_THRESHOLD, 128 * kib);
  } else {
    // Giving back less than 4 MiB at a time costs more time in the kernel, faulting the pages
    // in again, than the memory is worth.
    ::mallopt(M_MMAP_THRESHOLD, 4096 * kib);
    ::mallopt(M_TRIM_THRESHOLD, 4096 * kib);
  }
}

void expect_many_small_blocks(JobCount jobs) {
  if (jobs.threads <= 1) {
    return;
  }
  constexpr int mib = 1024 * 1024;
  ::mallopt(M_TOP_PAD, 16 * mib);
}

void give_back_free_heap() { ::malloc_trim(0); }
