#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "parallel/job_count.hpp"

// Work that is cut into items one after the other, done on the items side by side, and handed
// on in the order in which they were cut: so that the output is the same for every number of
// threads.
template <typename Item>
struct OrderedSteps {
  // The next item, or none once there are no more. Called one item at a time, in order.
  std::function<std::optional<Item>()> cut;
  // The work on one item: called on any of the threads, for several items at once.
  std::function<void(Item&)> work;
  // Takes an item whose work is done: called one item at a time, in the order of the cut.
  std::function<void(Item&)> hand_on;
  // When given, takes each item after `hand_on`, one at a time and in the same order, while
  // `hand_on` takes the next item: a second step that need not wait for the first.
  std::function<void(Item&)> then{};
};

namespace ordered_pipeline_detail {

// Runs the steps on the slots from 0 to `slots` (exclusive), each holding one item at a time,
// on the threads of `jobs`: `cut` fills the slot it is given and returns false at the end.
void run_slots(JobCount jobs, std::size_t slots, const std::function<bool(std::size_t)>& cut,
               const std::function<void(std::size_t)>& work,
               const std::function<void(std::size_t)>& hand_on,
               const std::function<void(std::size_t)>& then);

}  // namespace ordered_pipeline_detail

// Runs `steps` until `cut` gives no more items, with at most `most_items` items cut and not yet
// handed on (`then` included), at least one. With more than one thread in `jobs`, the work is
// done on that many threads, the calling one among them. With one thread, everything runs on
// the calling thread, and each item is cut, worked on and handed on before the next is cut. An
// exception from a step ends the run (no more items are cut, and those not yet handed on are
// dropped) and comes out of this call.
template <typename Item>
void run_in_order(JobCount jobs, std::size_t most_items, const OrderedSteps<Item>& steps) {
  if (jobs.threads <= 1) {
    while (std::optional<Item> item = steps.cut()) {
      steps.work(*item);
      steps.hand_on(*item);
      if (steps.then) {
        steps.then(*item);
      }
    }
    return;
  }
  if (most_items == 0) {
    most_items = 1;
  }
  // No more items are under way than there are slots, and they are handed on in the order they
  // were cut: the slot of an item is free again once the item `most_items` before it is done.
  std::vector<std::optional<Item>> slots(most_items);
  const auto last = [&](std::size_t slot) {
    if (steps.then) {
      steps.then(*slots[slot]);
    }
    slots[slot].reset();
  };
  ordered_pipeline_detail::run_slots(
      jobs, most_items,
      [&](std::size_t slot) {
        slots[slot] = steps.cut();
        return slots[slot].has_value();
      },
      [&](std::size_t slot) { steps.work(*slots[slot]); },
      [&](std::size_t slot) {
        steps.hand_on(*slots[slot]);
        if (!steps.then) {
          slots[slot].reset();
        }
      },
      steps.then ? std::function<void(std::size_t)>(last) : nullptr);
}

// Consecutive items of a list: from `begin` up to `end`, which is not part of it.
struct IndexRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t weight = 0;  // what `RangeCutter` weighed the range at
  bool operator==(const IndexRange&) const = default;
};

// Cuts the indices from 0 up to `count` into consecutive ranges of about the same work: a
// range ends once it holds `most_items` indices or once the sum of `weight` over them reaches
// `most_weight`. With both limits above 0, every range holds one index at least.
class RangeCutter {
 public:
  RangeCutter(std::size_t count, std::size_t most_items, std::size_t most_weight,
              std::function<std::size_t(std::size_t)> weight)
      : count_(count),
        most_items_(most_items),
        most_weight_(most_weight),
        weight_(std::move(weight)) {}

  // The next range, or none after the last.
  [[nodiscard]] std::optional<IndexRange> next();

 private:
  std::size_t count_;
  std::size_t most_items_;
  std::size_t most_weight_;
  std::function<std::size_t(std::size_t)> weight_;
  std::size_t next_ = 0;
};
