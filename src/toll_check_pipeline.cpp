#include "toll_check_pipeline.hpp"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Consecutive tolls, checked and written as one piece of work.
struct TollChunk {
  std::size_t begin = 0;                // the index of the first toll
  std::size_t end = 0;                  // the index after the last toll
  std::vector<CheckedToll> outcomes{};  // up to the first that ran out of memory
  std::string text{};
  OutOfMemory out_of_memory = OutOfMemory::No;
};

// Cuts the tolls into chunks of about the same work: small enough to keep every thread busy
// and little text waiting, large enough that handing a chunk on costs nothing next to it.
class ChunkCutter {
 public:
  ChunkCutter(const std::vector<Toll>& tolls, JobCount jobs)
      : tolls_(tolls),
        most_tolls_(std::max<std::size_t>(1, tolls.size() / (8 * std::size_t{jobs.threads}))) {}

  std::optional<TollChunk> next() {
    constexpr std::size_t chunk_bytes = std::size_t{1} << 18;
    TollChunk chunk{.begin = next_, .end = next_};
    std::size_t bytes = 0;
    while (chunk.end < tolls_.size() && chunk.end - chunk.begin < most_tolls_ &&
           bytes < chunk_bytes) {
      const Toll& toll = tolls_[chunk.end++];
      // The text as it is now, and that of two rebuilt matrices.
      const std::size_t stations = toll.sections.size();
      bytes += toll_json_size_guess(toll) + 2 * stations * stations * 16;
    }
    next_ = chunk.end;
    if (chunk.end == chunk.begin) {
      return std::nullopt;
    }
    return chunk;
  }

 private:
  const std::vector<Toll>& tolls_;
  std::size_t most_tolls_;
  std::size_t next_ = 0;
};

}  // namespace

ChecksEnd check_tolls(TollFile& toll_file, const std::function<CheckedToll(Toll&)>& check,
                      const std::function<void(const Toll&, CheckedToll&)>& hand_on,
                      const std::function<void(std::string_view)>& write, JobCount jobs) {
  std::vector<Toll>& tolls = toll_file.tolls;
  if (tolls.empty()) {
    write(toll_file_json_part(toll_file, 0, 0));
    return ChecksEnd{};
  }
  // Each chunk changes its own tolls only, and its text reads them alone. A chunk that ran out
  // of memory keeps the outcomes before the failure and no text.
  const auto work = [&](TollChunk& chunk) {
    try {
      chunk.outcomes.reserve(chunk.end - chunk.begin);
      for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
        chunk.outcomes.push_back(check(tolls[i]));
      }
    } catch (const std::bad_alloc&) {
      chunk.out_of_memory = OutOfMemory::InCheck;
      return;
    }
    try {
      chunk.text = toll_file_json_part(toll_file, chunk.begin, chunk.end);
    } catch (const std::bad_alloc&) {
      chunk.out_of_memory = OutOfMemory::InText;
      return;
    }
    // The matrices are most of the memory the checks take, and their text is all that is left
    // to need them.
    for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
      std::vector<Matrix>().swap(tolls[i].entry_exit_matrix);
    }
  };
  ChecksEnd end;
  // Set by the stage that hands chunks on, read by the one that cuts them.
  std::atomic<bool> ended = false;
  // Hands the chunk's tolls on; false when the chunk is not to be written: the checks have
  // ended, here or before.
  const auto hand_chunk_on = [&](TollChunk& chunk) {
    if (end.out_of_memory != OutOfMemory::No) {
      return false;
    }
    for (std::size_t i = 0; i < chunk.outcomes.size(); ++i) {
      hand_on(tolls[chunk.begin + i], chunk.outcomes[i]);
    }
    if (chunk.out_of_memory != OutOfMemory::No) {
      end = ChecksEnd{.out_of_memory = chunk.out_of_memory,
                      .toll = chunk.begin + chunk.outcomes.size()};
      ended.store(true, std::memory_order_relaxed);
      return false;
    }
    return true;
  };
  ChunkCutter cutter(tolls, jobs);
  if (jobs.threads <= 1) {
    while (std::optional<TollChunk> chunk = cutter.next()) {
      work(*chunk);
      if (!hand_chunk_on(*chunk)) {
        break;
      }
      write(chunk->text);
    }
    return end;
  }
  const auto cut = tbb::make_filter<void, TollChunk>(tbb::filter_mode::serial_in_order,
                                                     [&](tbb::flow_control& control) {
                                                       std::optional<TollChunk> chunk;
                                                       if (!ended.load(std::memory_order_relaxed)) {
                                                         chunk = cutter.next();
                                                       }
                                                       if (!chunk) {
                                                         control.stop();
                                                         return TollChunk{};
                                                       }
                                                       return std::move(*chunk);
                                                     });
  const auto check_chunk =
      tbb::make_filter<TollChunk, TollChunk>(tbb::filter_mode::parallel, [&](TollChunk chunk) {
        work(chunk);
        return chunk;
      });
  // Two serial stages, so that the text of one chunk is written while the tolls of the next
  // are handed on.
  const auto hand_on_stage = tbb::make_filter<TollChunk, TollChunk>(
      tbb::filter_mode::serial_in_order, [&](TollChunk chunk) {
        if (!hand_chunk_on(chunk)) {
          chunk.text.clear();
          chunk.end = chunk.begin;
        }
        return chunk;
      });
  const auto write_stage = tbb::make_filter<TollChunk, void>(tbb::filter_mode::serial_in_order,
                                                             [&](const TollChunk& chunk) {
                                                               if (chunk.end != chunk.begin) {
                                                                 write(chunk.text);
                                                               }
                                                             });
  tbb::task_arena arena(static_cast<int>(jobs.threads));
  arena.execute([&] {
    tbb::parallel_pipeline(std::size_t{jobs.threads} + 2,
                           cut & check_chunk & hand_on_stage & write_stage);
  });
  return end;
}
