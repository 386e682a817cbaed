#include "thread_heap.hpp"

#include <malloc.h>

void keep_heap_small(JobCount jobs, HeapUse use) {
  if (jobs.threads <= 1) {
    return;
  }
  // A fixed threshold: glibc otherwise raises it to the size of each mapped block freed, and
  // the threshold for giving back the free top of an arena with it, up to 64 MiB, which each
  // thread's arena then keeps.
  ::mallopt(M_MMAP_THRESHOLD, use == HeapUse::FewLargeBlocks ? 256 * 1024 : 4 * 1024 * 1024);
}
