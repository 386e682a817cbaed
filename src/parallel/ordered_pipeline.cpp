/*
 * Drives slot numbers, not items, through a oneTBB pipeline, and cuts an index list into weighted
 * ranges. A serial cut stage picks the slot, a parallel stage works on it, and one or two serial
 * stages hand it on in cutting order. The callbacks find the item by its slot.
 */
#include "parallel/ordered_pipeline.hpp"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

void ordered_pipeline_detail::run_slots(JobCount jobs, std::size_t slots,
                                        const std::function<bool(std::size_t)>& cut,
                                        const std::function<void(std::size_t)>& work,
                                        const std::function<void(std::size_t)>& hand_on,
                                        const std::function<void(std::size_t)>& then) {
  std::size_t next = 0;
  const auto cut_stage = tbb::make_filter<void, std::size_t>(
      tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) {
        // At most `slots` items are under way and the last stage runs in order, so the slot is
        // free: with 4 slots, item 5 takes slot 1 after item 1 has left.
        const std::size_t slot = next++ % slots;
        if (!cut(slot)) {
          control.stop();
        }
        // After `stop()` the pipeline ignores this value.
        return slot;
      });
  const auto work_stage =
      tbb::make_filter<std::size_t, std::size_t>(tbb::filter_mode::parallel, [&](std::size_t slot) {
        work(slot);
        return slot;
      });
  tbb::task_arena arena(static_cast<int>(jobs.threads));
  if (!then) {
    const auto hand_on_stage = tbb::make_filter<std::size_t, void>(
        tbb::filter_mode::serial_in_order, [&](std::size_t slot) { hand_on(slot); });
    arena.execute([&] { tbb::parallel_pipeline(slots, cut_stage & work_stage & hand_on_stage); });
    return;
  }
  const auto hand_on_stage = tbb::make_filter<std::size_t, std::size_t>(
      tbb::filter_mode::serial_in_order, [&](std::size_t slot) {
        hand_on(slot);
        return slot;
      });
  const auto then_stage = tbb::make_filter<std::size_t, void>(
      tbb::filter_mode::serial_in_order, [&](std::size_t slot) { then(slot); });
  arena.execute(
      [&] { tbb::parallel_pipeline(slots, cut_stage & work_stage & hand_on_stage & then_stage); });
}

std::optional<IndexRange> RangeCutter::next() {
  IndexRange range{.begin = next_, .end = next_};
  while (range.end < count_ && range.end - range.begin < most_items_ &&
         range.weight < most_weight_) {
    // The item that reaches the limit stays in: weights 60, 50, 30 with a limit of 100 give a
    // range of two, weighing 110.
    range.weight += weight_(range.end++);
  }
  next_ = range.end;
  if (range.end == range.begin) {
    return std::nullopt;
  }
  return range;
}
