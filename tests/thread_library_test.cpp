// The parallel work runs on oneTBB. These check that it is linked in and, in the tsan preset,
// that ThreadSanitizer sees how its threads hand work on: against a oneTBB built without
// ThreadSanitizer, both report data races that are not there.

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

// Four threads, even where the process may run on fewer CPUs.
constexpr int threads = 4;

std::string line_of(std::size_t item) {
  return std::to_string(item) + " squared is " + std::to_string(item * item);
}

TEST(ThreadLibraryTest, PipelineWritesItsItemsInInputOrder) {
  const tbb::global_control allow(tbb::global_control::max_allowed_parallelism, threads);
  tbb::task_arena arena(threads);
  constexpr std::size_t items = 2000;
  std::size_t next = 0;
  std::vector<std::string> written;
  const auto take = tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                        [&](tbb::flow_control& control) {
                                                          if (next == items) {
                                                            control.stop();
                                                          }
                                                          return next++;
                                                        });
  const auto render =
      tbb::make_filter<std::size_t, std::string>(tbb::filter_mode::parallel, &line_of);
  const auto write = tbb::make_filter<std::string, void>(
      tbb::filter_mode::serial_in_order,
      [&](std::string line) { written.push_back(std::move(line)); });
  arena.execute([&] { tbb::parallel_pipeline(2 * threads, take & render & write); });
  ASSERT_EQ(written.size(), items);
  for (std::size_t item = 0; item < items; ++item) {
    EXPECT_EQ(written[item], line_of(item));
  }
}

TEST(ThreadLibraryTest, ParallelForVisitsEveryIndexOnce) {
  const tbb::global_control allow(tbb::global_control::max_allowed_parallelism, threads);
  tbb::task_arena arena(threads);
  std::vector<int> visits(100'000, 0);
  arena.execute([&] {
    tbb::parallel_for(std::size_t{0}, visits.size(), [&](std::size_t i) { ++visits[i]; });
  });
  EXPECT_EQ(std::count(visits.begin(), visits.end(), 1),
            static_cast<std::ptrdiff_t>(visits.size()));
}

}  // namespace
