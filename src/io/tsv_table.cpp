/*
 * Reads a tab-separated file into a table that owns its text, and gives rows back as spans of
 * views. Text enters through `keep`, which copies it into blocks that stay put; `fields_` holds
 * views into those blocks, and `row_starts_` marks where each row begins. `read_tsv` opens the
 * path and hands the lines to `read_table`, which trims each one and passes it to `add_row`.
 */
#include "io/tsv_table.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "io/exit_status.hpp"
#include "io/line_reader.hpp"
#include "io/utf8_text.hpp"

namespace {

// The size of the blocks that hold the lines: a longer line gets a block of its own size.
constexpr std::size_t block_size = std::size_t{64} << 10;

}  // namespace

Table::Table(std::initializer_list<std::initializer_list<std::string_view>> rows) {
  for (const std::initializer_list<std::string_view>& row : rows) {
    row_starts_.push_back(fields_.size());
    for (const std::string_view field : row) {
      fields_.push_back(keep(field));
    }
  }
}

// A table moved from holds nothing, and no longer the rest of a block that is not its own.
Table::Table(Table&& other) noexcept
    : fields_(std::move(other.fields_)),
      row_starts_(std::move(other.row_starts_)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      left_(std::exchange(other.left_, 0)) {
  other.fields_.clear();
  other.row_starts_.clear();
  other.blocks_.clear();
}

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    fields_ = std::exchange(other.fields_, {});
    row_starts_ = std::exchange(other.row_starts_, {});
    blocks_ = std::exchange(other.blocks_, {});
    free_ = std::exchange(other.free_, nullptr);
    left_ = std::exchange(other.left_, 0);
  }
  return *this;
}

// Text that does not fit the rest of the last block starts a new one; earlier blocks are never
// resized, so views given out stay valid. With 100 bytes left, a 200-byte text opens a block of
// 65536 bytes and leaves 65336.
std::string_view Table::keep(std::string_view text) {
  if (text.size() > left_) {
    const std::size_t size = std::max(block_size, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = blocks_.back().get();
    left_ = size;
  }
  // Before the first block `free_` is null, which memcpy must not be given even for zero bytes.
  if (!text.empty()) {
    std::memcpy(free_, text.data(), text.size());
  }
  const std::string_view kept(free_, text.size());
  free_ += text.size();
  left_ -= text.size();
  return kept;
}

void Table::add_row(std::string_view line, char separator) {
  row_starts_.push_back(fields_.size());
  append_field_views(keep(line), separator, fields_);
}

Table::Row Table::operator[](std::size_t row) const {
  const std::size_t begin = row_starts_[row];
  // The last row ends where `fields_` ends: with starts {0, 3} and 5 fields, row 1 is the 2 fields
  // from index 3. `row` must be below `size()`.
  const std::size_t end = row + 1 < row_starts_.size() ? row_starts_[row + 1] : fields_.size();
  return Row(fields_.data() + begin, end - begin);
}

bool Table::operator==(const Table& other) const {
  // Equal starts do not settle the last row's length: {a} and {a, b} both start at 0. Comparing
  // both ends of `fields_` does.
  return row_starts_ == other.row_starts_ &&
         std::equal(fields_.begin(), fields_.end(), other.fields_.begin(), other.fields_.end());
}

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
    // A TAB is white space too, so trimming drops empty fields at both ends of a line: "\ta\tb\t"
    // gives two fields. A blank line still adds a row, of one empty field.
    table.add_row(trim_white_space(std::get<std::string_view>(*item)));
  }
  return table;
}
