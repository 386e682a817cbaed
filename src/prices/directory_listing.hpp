#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The entries of a price directory, in byte order of their names.
struct PriceDirectoryListing {
  std::error_code error{};               // why the directory cannot be opened; then no names
  std::vector<std::string> names{};      // never "." and ".."; subdirectories are not searched
  std::optional<std::string> problem{};  // what ends the run after the names: the first name
                                         // that is not UTF-8 (the names before it are kept),
                                         // or a failure to read the directory
};

// Lists the directory `path`.
[[nodiscard]] PriceDirectoryListing list_price_directory(const std::string& path);

// True when `path` names an existing directory (following symbolic links).
[[nodiscard]] bool is_directory(const std::string& path);
