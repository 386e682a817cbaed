#include "commands/run_command.hpp"

#include <utility>
#include <variant>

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
  if (command.argument == CommandArgument::TollFile) {
    expect_many_small_blocks(jobs);
    toll_file.emplace(run.toll_file.value(), jobs);
  }
  const std::optional<LoadedPrices> prices = load_run_prices(run.price_directory, report, jobs);
  if (!prices) {
    return CommandResult{.status = ExitStatus::DataError};
  }
  keep_heap_small(jobs, HeapUse::ManyBlocks);
  CommandResult result = command.run(CommandContext{.run = run,
                                                    .jobs = jobs,
                                                    .prices = *prices,
                                                    .toll_file = toll_file ? &*toll_file : nullptr,
                                                    .report = report});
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

std::optional<TollFile> take_toll_file(const CommandContext& context, CommandResult& result) {
  const std::string& path = context.run.toll_file.value();
  context.report.toll_file_opened(path);
  std::variant<TollFile, TollFileError> loaded = context.toll_file->take();
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    context.report.toll_file_failed(path, error->description);
    result.status = ExitStatus::DataError;
    return std::nullopt;
  }
  TollFile& toll_file = std::get<TollFile>(loaded);
  context.report.toll_file_read(path, toll_file.tolls.size());
  return std::move(toll_file);
}
