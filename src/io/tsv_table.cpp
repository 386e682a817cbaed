#include "io/tsv_table.hpp"

#include <string_view>
#include <system_error>
#include <utility>

#include "io/exit_status.hpp"
#include "io/line_reader.hpp"
#include "io/utf8_text.hpp"

std::variant<Table, TableError> read_tsv(std::string path) {
  auto opened = read_lines(path);
  if (const auto* reason = std::get_if<std::error_code>(&opened)) {
    return TableError{.message = "Error reading file", .reason = *reason};
  }
  auto read = read_table(std::get<LineReader>(opened));
  if (const auto* error = std::get_if<LineFailure>(&read)) {
    fatal("{}:{}: {}", path, error->line_number, error->message);
  }
  return std::move(std::get<Table>(read));
}

std::variant<Table, LineFailure> read_table(LineReader& lines) {
  Table table;
  while (auto item = lines.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      return LineFailure{.line_number = lines.line_number(), .message = error->message};
    }
    table.push_back(split_fields(trim_white_space(std::get<std::string_view>(*item)), '\t'));
  }
  return table;
}
