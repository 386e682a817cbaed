/*
 * Reports the opening, takes the result of the background read, then reports either the failure or
 * the number of tolls.
 */
#include "commands/command_context.hpp"

#include <utility>
#include <variant>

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
  // `toll_file` is a reference, so without the move the whole file would be copied.
  return std::move(toll_file);
}
