#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "parallel/job_count.hpp"
#include "report/findings.hpp"
#include "report/report.hpp"
#include "toll_file/toll_file.hpp"

// Where the rebuild of the tolls ran out of memory, if it did.
enum class OutOfMemory : std::uint8_t { No, InCheck, InText };

// How the rebuild of the tolls ended.
struct RebuildEnd {
  OutOfMemory out_of_memory = OutOfMemory::No;
  // With OutOfMemory::InCheck, the toll whose rebuild ran out of memory; the tolls before it
  // were handed on, and no text of it or of any later toll was written.
  std::size_t toll = 0;
};

// A toll as rebuilt: what was found, and what the reports rendered of it ahead.
struct RebuiltToll {
  TollFindings outcome{};
  PreparedToll prepared{};
};

// Rebuilds every toll of `toll_file` with `rebuild`, which may change the toll (its matrices),
// then hands each rebuilt toll and its outcome to `hand_on`, which may add to the outcome, and
// the text of the changed toll file (out.json's) to `write`, both in toll order, a chunk of
// consecutive tolls at a time: the text goes out while later tolls are still rebuilt. With more
// than one thread in `jobs`, chunks are rebuilt and their text built side by side, at most a few
// chunks ahead of the one handed on; `rebuild` is then called on any of those threads for
// different tolls at once, `hand_on` one call at a time and `write` one call at a time (a call
// of each may run at once with one of the other). With one thread, everything runs on the
// calling thread. The calls of `hand_on` and the text are the same for every number of threads.
// When a rebuild or the building of a chunk's text runs out of memory, the tolls before that
// chunk (before the toll, for a rebuild) are handed on and written, and nothing after: the
// rebuild ends there. Once its text is built, a toll's matrices are released: the tolls come
// back without them.
[[nodiscard]] RebuildEnd rebuild_tolls(
    TollFile& toll_file, const std::function<RebuiltToll(Toll&)>& rebuild,
    const std::function<void(const Toll&, RebuiltToll&)>& hand_on,
    const std::function<void(std::string_view)>& write, JobCount jobs);
