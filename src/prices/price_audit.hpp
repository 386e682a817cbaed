#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prices/price_table.hpp"

// What went wrong with a price that loading stepped over.
enum class PriceErrorKind : std::uint8_t {
  InvalidLine,        // a flat line's field gives no price of `vehicle`; `line` is the line
  InvalidLineLength,  // a matrix row with another number of cells than the header
  InvalidPrice,       // a triangle cell gives no price between `entry` and `exit`
};

// A problem met while loading price files that loading stepped over.
struct PriceLoadError {
  PriceErrorKind kind = PriceErrorKind::InvalidLine;
  std::string file{};                        // file name of the price file
  std::string line{};                        // the line concerned, or empty
  std::optional<std::size_t> line_number{};  // of the line concerned, counted from 1
  VehicleType vehicle = VehicleType::Car;
  std::string entry{};  // normal forms of the stations concerned
  std::string exit{};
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
