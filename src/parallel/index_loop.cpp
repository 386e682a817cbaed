/*
 * Runs a loop body over an index range with oneTBB's `parallel_for`, inside an arena sized to the
 * job count.
 */
#include "parallel/index_loop.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>

void for_each_index(JobCount jobs, std::size_t count,
                    const std::function<void(std::size_t)>& visit) {
  tbb::task_arena arena(static_cast<int>(std::max<std::uint32_t>(jobs.threads, 1)));
  arena.execute([&] { tbb::parallel_for(std::size_t{0}, count, visit); });
}
