#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "io/line_reader.hpp"

// A tab-separated file: one row of fields per line, in file order. The fields are views of the
// table's own copy of the lines, which never moves: a price table of a million cells takes
// little more than its text.
class Table {
 public:
  using Row = std::span<const std::string_view>;

  Table() = default;
  // A table of these rows of fields, for tests.
  Table(std::initializer_list<std::initializer_list<std::string_view>> rows);
  Table(Table&& other) noexcept;
  Table& operator=(Table&& other) noexcept;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() = default;

  // Adds a copy of `line` as the last row, cut at every `separator`.
  void add_row(std::string_view line, char separator = '\t');

  [[nodiscard]] std::size_t size() const { return row_starts_.size(); }
  [[nodiscard]] bool empty() const { return row_starts_.empty(); }
  [[nodiscard]] Row operator[](std::size_t row) const;
  [[nodiscard]] Row front() const { return (*this)[0]; }

  bool operator==(const Table& other) const;

 private:
  // A copy of `text` in the table's own memory.
  std::string_view keep(std::string_view text);

  std::vector<std::string_view> fields_;  // every row's fields, row after row
  std::vector<std::size_t> row_starts_;   // where each row's fields start in `fields_`
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused rest of the last block
  std::size_t left_ = 0;
};

// The failure to open a table's file.
struct TableError {
  std::string message;     // always "Error reading file"
  std::error_code reason;  // why it cannot be opened, as `read_lines` gives it
};

// Reads a table from `lines` by the rules of `read_tsv`, or returns the first line that cannot be
// read.
[[nodiscard]] std::variant<Table, LineFailure> read_table(LineReader& lines);

// Reads the tab-separated file at `path` through `read_lines`: each line trimmed of white space at
// both ends, then cut at every TAB. A file that cannot be opened (one that is not a regular file
// included) gives the error "Error reading file"; a line that cannot be read, is not UTF-8 or is
// too long is fatal.
[[nodiscard]] std::variant<Table, TableError> read_tsv(std::string path);
