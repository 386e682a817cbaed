#include "thread_heap.hpp"

#include <malloc.h>

void keep_heap_small(JobCount jobs) {
  if (jobs.threads <= 1) {
    return;
  }
  // A fixed threshold: glibc otherwise raises it to the size of each mapped block freed, and
  // the large blocks of the next chunks stay in the arenas.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
