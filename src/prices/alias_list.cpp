/*
 * Builds the name normalizer from a price directory's alias list in two stages. The loader opens
 * the file and passes its line reader to the parser, which fills a map and moves it into the
 * normalizer. A failed open is reported and gives no value, while a line that cannot be read comes
 * back from the parser as a value that the loader turns into a fatal end. The parser itself never
 * ends the run, so a caller can handle that failure differently.
 */
#include "prices/alias_list.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "io/exit_status.hpp"
#include "io/utf8_text.hpp"
#include "prices/price_paths.hpp"

namespace {

// Why the alias list at `path`, under `price_directory`, could not be opened for `error`: most
// often the program runs in a directory without a price directory, which the reason says.
std::string alias_list_problem(std::string_view price_directory, const std::string& path,
                               const std::error_code& error) {
  const std::string directory(price_directory);
  struct stat status {};
  // errno is read only after stat has failed, since it means nothing after a success. Other
  // failures, such as a denied permission, fall through to the general message at the end.
  if (::stat(directory.c_str(), &status) != 0 && errno == ENOENT) {
    if (directory.starts_with('/')) {
      return fmt::format("there is no price directory {}: name one with --prices DIR", directory);
    }
    // With an error code, current_path does not throw; on failure it gives an empty path, and the
    // message is still built.
    std::error_code cwd_error;
    const std::string cwd = std::filesystem::current_path(cwd_error).string();
    return fmt::format(
        "the working directory {} has no price directory {}: run the program in the directory "
        "that holds it, or name it with --prices DIR",
        cwd, directory);
  }
  // Opening a path below a regular file fails with ENOTDIR, not ENOENT, so without this test the
  // user would see only the general message.
  if (::stat(directory.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    return fmt::format("{} is not a directory: name the price directory with --prices DIR",
                       directory);
  }
  if (error == std::errc::no_such_file_or_directory) {
    return fmt::format(
        "the price directory {} has no alias list {}: every price directory holds one, empty if "
        "need be",
        directory, path);
  }
  return fmt::format("cannot read the alias list {}: {}", path, error.message());
}

}  // namespace

std::optional<NameNormalizer> load_alias_list(std::string_view price_directory, Report& report) {
  const std::string path = alias_list_path(price_directory);
  auto opened = read_lines(path);
  if (const auto* error = std::get_if<std::error_code>(&opened)) {
    report.alias_list_unreadable(path, alias_list_problem(price_directory, path, *error));
    return std::nullopt;
  }
  auto read = read_alias_list(std::get<LineReader>(opened), path, report);
  if (const auto* failure = std::get_if<LineFailure>(&read)) {
    // This must not return: `read` holds no normalizer here, and the std::get below would throw.
    fatal("{}:{}: {}", path, failure->line_number, failure->message);
  }
  return std::move(std::get<NameNormalizer>(read));
}

std::variant<NameNormalizer, LineFailure> read_alias_list(LineReader& lines, std::string_view path,
                                                          Report& report) {
  AliasMap aliases;
  while (auto item = lines.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      return LineFailure{.line_number = lines.line_number(), .message = error->message};
    }
    const auto line = std::get<std::string_view>(*item);
    auto fields = split_fields(line, ',');
    if (fields.size() != 2) {
      report.loader_warning(LoaderWarning{.kind = WarningKind::InvalidAliasLine,
                                          .path = std::string(path),
                                          .line_number = lines.line_number(),
                                          .line = std::string(line)});
      // A malformed line costs only itself; the aliases before and after it still count.
      continue;
    }
    // The last line for a name wins.
    aliases.insert_or_assign(std::move(fields[0]), std::move(fields[1]));
  }
  return NameNormalizer(std::move(aliases));
}
