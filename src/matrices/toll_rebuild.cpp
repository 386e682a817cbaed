#include "matrices/toll_rebuild.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "parallel/ordered_pipeline.hpp"

namespace {

// Consecutive tolls, rebuilt and written as one piece of work.
struct RebuiltChunk {
  IndexRange tolls{};
  std::vector<RebuiltToll> outcomes{};  // up to the first that ran out of memory
  std::string text{};
  OutOfMemory out_of_memory = OutOfMemory::No;
};

}  // namespace

RebuildEnd rebuild_tolls(TollFile& toll_file, const std::function<RebuiltToll(Toll&)>& rebuild,
                         const std::function<void(const Toll&, RebuiltToll&)>& hand_on,
                         const std::function<void(std::string_view)>& write, JobCount jobs) {
  std::vector<Toll>& tolls = toll_file.tolls;
  if (tolls.empty()) {
    write(toll_file_json_part(toll_file, 0, 0));
    return RebuildEnd{};
  }
  // Chunks of about the same work: small enough to keep every thread busy and little text
  // waiting, large enough that handing a chunk on costs nothing next to it. A toll weighs its
  // text as it is now and that of two rebuilt matrices.
  RangeCutter cutter(tolls.size(),
                     std::max<std::size_t>(1, tolls.size() / (8 * std::size_t{jobs.threads})),
                     std::size_t{1} << 18, [&](std::size_t t) {
                       const std::size_t stations = tolls[t].sections.size();
                       return toll_json_size_guess(tolls[t]) + 2 * stations * stations * 16;
                     });
  RebuildEnd end;
  // Set by the step that hands chunks on, read by the one that cuts them.
  std::atomic<bool> ended = false;
  run_in_order<RebuiltChunk>(
      jobs, std::size_t{jobs.threads} + 2,
      {.cut = [&]() -> std::optional<RebuiltChunk> {
         if (ended.load(std::memory_order_relaxed)) {
           return std::nullopt;
         }
         const std::optional<IndexRange> range = cutter.next();
         if (!range) {
           return std::nullopt;
         }
         return RebuiltChunk{.tolls = *range};
       },
       // Each chunk changes its own tolls only, and its text reads them alone. A chunk that ran
       // out of memory keeps the outcomes before the failure and no text.
       .work =
           [&](RebuiltChunk& chunk) {
             try {
               chunk.outcomes.reserve(chunk.tolls.end - chunk.tolls.begin);
               for (std::size_t i = chunk.tolls.begin; i < chunk.tolls.end; ++i) {
                 chunk.outcomes.push_back(rebuild(tolls[i]));
               }
             } catch (const std::bad_alloc&) {
               chunk.out_of_memory = OutOfMemory::InCheck;
               return;
             }
             try {
               chunk.text = toll_file_json_part(toll_file, chunk.tolls.begin, chunk.tolls.end);
             } catch (const std::bad_alloc&) {
               chunk.out_of_memory = OutOfMemory::InText;
               return;
             }
             // The matrices are most of the memory the rebuild takes, and their text is all
             // that is left to need them.
             for (std::size_t i = chunk.tolls.begin; i < chunk.tolls.end; ++i) {
               std::vector<Matrix>().swap(tolls[i].entry_exit_matrix);
             }
           },
       // Hands the chunk's tolls on, and drops its text when it is not to be written: the
       // rebuild has ended, here or before.
       .hand_on =
           [&](RebuiltChunk& chunk) {
             if (end.out_of_memory == OutOfMemory::No) {
               for (std::size_t i = 0; i < chunk.outcomes.size(); ++i) {
                 hand_on(tolls[chunk.tolls.begin + i], chunk.outcomes[i]);
               }
             }
             if (end.out_of_memory == OutOfMemory::No && chunk.out_of_memory != OutOfMemory::No) {
               end = RebuildEnd{.out_of_memory = chunk.out_of_memory,
                                .toll = chunk.tolls.begin + chunk.outcomes.size()};
               ended.store(true, std::memory_order_relaxed);
             }
             if (end.out_of_memory != OutOfMemory::No) {
               chunk.text.clear();
               chunk.tolls.end = chunk.tolls.begin;
             }
           },
       // A step of its own, so that the text of one chunk is written while the tolls of the
       // next are handed on.
       .then =
           [&](RebuiltChunk& chunk) {
             if (chunk.tolls.end != chunk.tolls.begin) {
               write(chunk.text);
             }
           }});
  return end;
}
