#include "prices/alias_list.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "io/exit_status.hpp"
#include "io/utf8_text.hpp"
#include "prices/price_paths.hpp"

std::optional<NameNormalizer> load_alias_list(std::string_view price_directory, Report& report) {
  const std::string path = alias_list_path(price_directory);
  auto opened = read_lines(path);
  if (std::holds_alternative<std::error_code>(opened)) {
    report.alias_list_unreadable(path);
    return std::nullopt;
  }
  auto read = read_alias_list(std::get<LineReader>(opened), path, report);
  if (const auto* failure = std::get_if<LineFailure>(&read)) {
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
      continue;
    }
    // The last line for a name wins.
    aliases.insert_or_assign(std::move(fields[0]), std::move(fields[1]));
  }
  return NameNormalizer(std::move(aliases));
}
