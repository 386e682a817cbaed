#pragma once

// What a command's function is handed and what it gives back, and the step that commands taking a
// toll file share.

#include <optional>
#include <string>

#include "commands/loaded_prices.hpp"
#include "io/exit_status.hpp"
#include "parallel/job_count.hpp"
#include "report/fail_on.hpp"
#include "report/report.hpp"
#include "run_options.hpp"
#include "toll_file/background_toll_file.hpp"

// What a command's function has to work with.
struct CommandContext {
  const RunOptions& run;
  JobCount jobs;  // the threads the command may use
  const LoadedPrices& prices;
  // The toll file, read since before the prices loaded, for a command that takes one.
  BackgroundTollFile* toll_file = nullptr;
  Report& report;
};

// How a command ended.
struct CommandResult {
  // DataError when the toll file could not be loaded, having reported why.
  ExitStatus status = ExitStatus::Success;
  FindingCounts counts{};  // what --fail-on weighs
  RunTotals totals{};      // handed to `Report::run_finished` when the command ran to its end
  // A diagnostic that ends the run with status 101 (the output could not be written, memory ran
  // out), to be handed to `fatal` once the reports are closed, so that no temporary file is left
  // behind and an earlier output file stays as it was.
  std::optional<std::string> fatal_error{};
};

// Takes the toll file of a command that reads one, telling `context`'s report that it is opened
// and how many tolls it holds. Gives none when it cannot be loaded, having reported why and set
// `result` to end with DataError. Throws std::bad_alloc when its reading ran out of memory.
[[nodiscard]] std::optional<TollFile> take_toll_file(const CommandContext& context,
                                                     CommandResult& result);
