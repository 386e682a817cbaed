#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A problem met while loading price files that loading stepped over.
struct PriceLoadError {
  std::string file;                          // file name of the price file
  std::string line;                          // the line concerned, or empty
  std::string message;                       // what went wrong
  std::optional<std::size_t> line_number{};  // of the line concerned, counted from 1
  bool operator==(const PriceLoadError&) const = default;
};

// Why a price file cannot be loaded, which ends the run: what is wrong, and on which line.
struct PriceFileError {
  std::optional<std::size_t> line_number{};  // counted from 1, when a line is concerned
  std::string message{};
  bool operator==(const PriceFileError&) const = default;
};

// The diagnostic of `error` in the price file at `path`: "{path}:{line}: {message}", or
// "{path}: {message}" when no line is concerned.
[[nodiscard]] std::string price_file_error_line(std::string_view path, const PriceFileError& error);

// What the loaders met: the problems in the order recorded, and the prices stored per class.
struct PriceLoaderAudit {
  std::vector<PriceLoadError> errors;
  std::uint32_t cars = 0;
  std::uint32_t motorcycles = 0;

  // Adds `other`'s counts to these and appends copies of its errors after these.
  void merge(const PriceLoaderAudit& other);
};

// "Loaded {} cars and {} motorcycles", then "\nErrors:" and one "\n\t{file}:{line}: {message}"
// per error when there are any; no line end after the last part.
template <>
struct fmt::formatter<PriceLoaderAudit> : fmt::formatter<std::string_view> {
  auto format(const PriceLoaderAudit& audit, fmt::format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "Loaded {} cars and {} motorcycles", audit.cars,
                              audit.motorcycles);
    if (!audit.errors.empty()) {
      out = fmt::format_to(out, "\nErrors:");
      for (const PriceLoadError& error : audit.errors) {
        out = fmt::format_to(out, "\n\t{}:{}: {}", error.file, error.line, error.message);
      }
    }
    return out;
  }
};
