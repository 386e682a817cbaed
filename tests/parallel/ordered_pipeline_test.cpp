/*
 * Checks a pipeline that cuts items in order, works on them in parallel and hands them on in cut
 * order, and a cutter that divides indices into ranges. The pipeline tests pass callbacks that
 * record what they see, then compare the records with the order of the items. They cover the limit
 * on items under way, the sequence of calls with one thread, and an exception thrown by the work.
 */
#include "parallel/ordered_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string line_of(std::size_t item) {
  return std::to_string(item) + " squared is " + std::to_string(item * item);
}

// Items cut in order, rendered side by side, handed on and then taken in order, never more of
// them under way than allowed; with a second in-order step and without.
TEST(RunInOrderTest, HandsEveryItemOnInCutOrderWithAtMostSoManyUnderWay) {
  constexpr std::size_t items = 2000;
  for (const std::uint32_t threads : {1u, 2u, 4u, 8u}) {
    for (const std::size_t most_items : {std::size_t{1}, std::size_t{3}, std::size_t{16}}) {
      for (const bool with_then : {false, true}) {
        std::size_t next = 0;
        // Raised when an item is cut and lowered in its last in-order step, so it counts the items
        // between the two.
        std::atomic<std::size_t> under_way = 0;
        std::atomic<std::size_t> most_under_way = 0;
        std::vector<std::string> handed_on;
        std::vector<std::string> taken;
        const auto done = [&] { --under_way; };
        OrderedSteps<std::pair<std::size_t, std::string>> steps{
            .cut = [&]() -> std::optional<std::pair<std::size_t, std::string>> {
              if (next == items) {
                return std::nullopt;
              }
              const std::size_t now = ++under_way;
              // The load, the maximum and the store are not one atomic step, so this is right only
              // because cut runs for one item at a time.
              most_under_way = std::max(most_under_way.load(), now);
              return std::pair{next++, std::string()};
            },
            .work = [&](auto& item) { item.second = line_of(item.first); },
            .hand_on =
                [&](auto& item) {
                  handed_on.push_back(item.second);
                  // Without a second in-order step this is the item's last one. Otherwise `then`
                  // lowers the count, and doing it here too would lower it twice.
                  if (!with_then) {
                    done();
                  }
                },
        };
        if (with_then) {
          steps.then = [&](auto& item) {
            taken.push_back(item.second);
            done();
          };
        }
        run_in_order(JobCount{.threads = threads}, most_items, steps);
        const std::string run = std::to_string(threads) + " threads, " +
                                std::to_string(most_items) + " items, then " +
                                (with_then ? "given" : "none");
        ASSERT_EQ(handed_on.size(), items) << run;
        for (std::size_t item = 0; item < items; ++item) {
          ASSERT_EQ(handed_on[item], line_of(item)) << run;
        }
        EXPECT_EQ(taken, with_then ? handed_on : std::vector<std::string>()) << run;
        // With one thread an item goes through all its steps before the next is cut, so the most
        // is 1 even where 16 are allowed.
        EXPECT_LE(most_under_way.load(), threads == 1 ? 1 : most_items) << run;
      }
    }
  }
}

TEST(RunInOrderTest, WithOneThreadRunsEachItemThroughOnTheCallingThreadBeforeTheNextIsCut) {
  std::vector<std::string> calls;
  std::size_t next = 0;
  bool all_here = true;
  const std::thread::id caller = std::this_thread::get_id();
  const auto note = [&](const std::string& call) {
    calls.push_back(call);
    all_here = all_here && std::this_thread::get_id() == caller;
  };
  run_in_order<int>(JobCount{.threads = 1}, 8,
                    {.cut = [&]() -> std::optional<int> {
                       note("cut");
                       return next < 2 ? std::optional<int>(static_cast<int>(next++))
                                       : std::nullopt;
                     },
                     .work = [&](int& item) { note("work " + std::to_string(item)); },
                     .hand_on = [&](int& item) { note("hand on " + std::to_string(item)); },
                     .then = [&](int& item) { note("then " + std::to_string(item)); }});
  // The last "cut" is the call that returns nothing and so ends the run. Each item's "then" comes
  // before the next "cut", so nothing is cut ahead.
  EXPECT_EQ(calls, (std::vector<std::string>{"cut", "work 0", "hand on 0", "then 0", "cut",
                                             "work 1", "hand on 1", "then 1", "cut"}));
  EXPECT_TRUE(all_here);
}

TEST(RunInOrderTest, AnExceptionFromTheWorkEndsTheRunAndComesOut) {
  for (const std::uint32_t threads : {1u, 4u}) {
    std::size_t next = 0;
    std::vector<std::size_t> handed_on;
    const auto run = [&] {
      run_in_order<std::size_t>(JobCount{.threads = threads}, 4,
                                {.cut = [&]() -> std::optional<std::size_t> {
                                   return next < 1000 ? std::optional(next++) : std::nullopt;
                                 },
                                 .work =
                                     [](std::size_t& item) {
                                       // With four threads, items after 10 may already be in work
                                       // when this throws, but they must not be handed on. Items
                                       // before 10 may be handed on or dropped, so the test sets
                                       // only an upper limit of ten.
                                       if (item == 10) {
                                         throw std::runtime_error("item 10");
                                       }
                                     },
                                 .hand_on = [&](std::size_t& item) { handed_on.push_back(item); }});
    };
    EXPECT_THROW(run(), std::runtime_error) << threads << " threads";
    // What was handed on is the items before the failing one, in order.
    ASSERT_LE(handed_on.size(), 10u) << threads << " threads";
    for (std::size_t i = 0; i < handed_on.size(); ++i) {
      EXPECT_EQ(handed_on[i], i) << threads << " threads";
    }
    // An item count below 1000 shows that cutting stopped early instead of running through the
    // rest of the input.
    EXPECT_LT(next, 1000u) << threads << " threads";
  }
}

TEST(RangeCutterTest, CutsConsecutiveRangesByCountAndWeight) {
  struct Case {
    std::size_t count;
    std::size_t most_items;
    std::size_t most_weight;
    // Each range is its first index, the index after its last, and its total weight. In the second
    // case {2, 4, 7} holds indices 2 and 3, which weigh 3 + 4 = 7, and is closed by the limit of
    // two items.
    std::vector<IndexRange> ranges;
  };
  // Index i weighs i + 1.
  const Case cases[] = {
      {0, 4, 100, {}},
      {5, 2, 100, {{0, 2, 3}, {2, 4, 7}, {4, 5, 5}}},
      // A range ends at the index that brings it to the weight, and an index heavier than the
      // whole weight has a range of its own.
      {5, 10, 3, {{0, 2, 3}, {2, 3, 3}, {3, 4, 4}, {4, 5, 5}}},
      {3, 10, 100, {{0, 3, 6}}},
  };
  for (const Case& c : cases) {
    RangeCutter cutter(c.count, c.most_items, c.most_weight, [](std::size_t i) { return i + 1; });
    std::vector<IndexRange> ranges;
    // An empty result marks the end, so a count of 0 gives no range at all rather than an empty
    // one.
    while (const std::optional<IndexRange> range = cutter.next()) {
      ranges.push_back(*range);
    }
    EXPECT_EQ(ranges, c.ranges) << c.count << " items, at most " << c.most_items << " and "
                                << c.most_weight;
  }
}

}  // namespace
