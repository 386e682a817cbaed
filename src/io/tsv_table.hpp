#pragma once

#include <string>
#include <variant>
#include <vector>

// A tab-separated file: one row of fields per line, in file order.
using Table = std::vector<std::vector<std::string>>;

// The failure to open a table's file.
struct TableError {
  std::string message;  // always "Error reading file"
};

// Reads the tab-separated file at `path`: each line trimmed of white space at both ends, then
// cut at every TAB. A file that cannot be opened gives the error "Error reading file"; a line
// that cannot be read, or is not UTF-8, is fatal.
[[nodiscard]] std::variant<Table, TableError> read_tsv(std::string path);
