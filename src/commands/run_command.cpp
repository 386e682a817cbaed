/*
 * Fixes the order of a run's shared steps around one call of the command's own function, and
 * settles the exit status from what comes back. Prices that cannot load end the run before that
 * call.
 */
#include "commands/run_command.hpp"

#include "commands/command_table.hpp"
#include "parallel/heap_tuning.hpp"

CommandResult run_command(const RunOptions& run, Report& report) {
  const CommandRow& command = command_row(run.command);
  report.run_started(RunStarted{.command_name = command.word, .options = run});
  const JobCount jobs = run_job_count(run.jobs);
  const JobThreadLimit thread_limit(jobs);
  keep_heap_small(jobs, HeapUse::FewLargeBlocks);
  // The toll file is read while the prices load.
  std::optional<BackgroundTollFile> toll_file;
  // A command without a toll file leaves this empty, and its context then holds a null pointer.
  if (command.argument == CommandArgument::TollFile) {
    expect_many_small_blocks(jobs);
    toll_file.emplace(run.toll_file.value(), jobs);
  }
  const std::optional<LoadedPrices> prices = load_run_prices(run.price_directory, report, jobs);
  if (!prices) {
    return CommandResult{.status = ExitStatus::DataError};
  }
  keep_heap_small(jobs, HeapUse::ManyBlocks);
  // The context points at the local `toll_file`, so the command must not keep it after returning.
  CommandResult result = command.run(CommandContext{.run = run,
                                                    .jobs = jobs,
                                                    .prices = *prices,
                                                    .toll_file = toll_file ? &*toll_file : nullptr,
                                                    .report = report});
  // A fatal error overrides whatever status the command set.
  if (result.fatal_error) {
    result.status = ExitStatus::Fatal;
    return result;
  }
  if (result.status == ExitStatus::Success) {
    result.counts.loader_errors = prices->loader_errors;
    report.run_finished(result.totals);
  }
  return result;
}
