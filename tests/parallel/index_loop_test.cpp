/*
 * Checks that a parallel loop over indices visits each one exactly once, and that it stays on the
 * calling thread when given one thread or none.
 */
#include "parallel/index_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

TEST(ForEachIndexTest, VisitsEveryIndexOnceAndOnlyTheCallingThreadWithOneThread) {
  for (const std::uint32_t threads : {0u, 1u, 4u}) {
    // One counter for each index, starting at 0, shows both a skipped index and one visited twice.
    std::vector<std::atomic<int>> visits(100'000);
    std::atomic<bool> elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    for_each_index(JobCount{.threads = threads}, visits.size(), [&](std::size_t i) {
      ++visits[i];
      if (std::this_thread::get_id() != caller) {
        elsewhere = true;
      }
    });
    EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](const auto& v) { return v == 1; }))
        << threads << " threads";
    if (threads <= 1) {
      EXPECT_FALSE(elsewhere) << threads << " threads";
    }
  }
}
