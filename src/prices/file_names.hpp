#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "prices/price_audit.hpp"
#include "prices/price_file_kind.hpp"

// Where a flat price file keeps its data, as field indices of a line counted from 0.
struct FlatColumns {
  std::uint8_t entry = 0;
  std::uint8_t exit = 0;
  std::array<std::uint8_t, 2> prices{};  // Car, then Motorcycle
  bool operator==(const FlatColumns&) const = default;
};

// What the name of a price file says: its year, and for a flat file where its data is.
struct PriceFileName {
  std::uint16_t year = 0;
  FlatColumns columns{};  // flat files only
  bool operator==(const PriceFileName&) const = default;
};

// The year of a price file from the first four bytes of its name: a number with an optional
// "+", or 2019 when they are something else. Returns the problem with the name ("the file name
// is shorter than four bytes, ...") when it is shorter than four bytes or its fifth byte
// continues a character begun in the first four.
[[nodiscard]] std::variant<std::uint16_t, PriceFileError> read_price_file_year(
    std::string_view file_name);

// What the name of a price file of `kind` says. A flat file's name also gives its columns:
// "2023-1,2,3,4.tsv" holds the entry, the exit, the Car price and the Motorcycle price in
// columns 1 to 4 (counted from 1; more items are ignored). Checks, in this order: a "-" starts
// the column list, ".tsv" ends it, every item is a column number from 0 to 255 with an optional
// "+", the name carries a year, and there are four items at least; returns the first problem.
// Matrix and triangle files' names give only the year.
[[nodiscard]] std::variant<PriceFileName, PriceFileError> read_price_file_name(
    PriceFileKind kind, std::string_view file_name);
