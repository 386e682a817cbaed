#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "prices/price_audit.hpp"
#include "prices/price_precedence.hpp"
#include "prices/price_table.hpp"
#include "stations/name_normalizer.hpp"

// Shows a price file's problem in failure messages as "line {n}: {message}".
inline void PrintTo(const PriceFileError& error, std::ostream* out) {
  *out << (error.line_number ? "line " + std::to_string(*error.line_number) + ": " : "")
       << error.message;
}

// "{price} {year} {source}" of the key, or "none": one line that a failing check shows whole.
[[nodiscard]] std::string price_of(const PriceTable& table, std::string_view entry,
                                   std::string_view exit, VehicleType vehicle);

// What a loader left: the table it filled, its audit and what it printed.
struct PriceLoad {
  PriceTable table;
  PriceLoaderAudit audit;
  std::string out;
};

// Loads the price files of `directory` under "prices" in the working directory as a run loads
// them, capturing the text report on standard output.
[[nodiscard]] PriceLoad load_price_directory(const PriceDirectory& directory,
                                             const NameNormalizer& normalizer = NameNormalizer());
