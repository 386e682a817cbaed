#pragma once

#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "io/line_reader.hpp"

// A tab-separated file: one row of fields per line, in file order.
using Table = std::vector<std::vector<std::string>>;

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
