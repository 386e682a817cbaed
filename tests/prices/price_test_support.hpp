#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "prices/price_table.hpp"
#include "report/text_report.hpp"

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

// Runs `load(table, report)` on an empty table, capturing the text report on standard output.
template <typename Load>
PriceLoad capture_load(Load&& load) {
  PriceLoad result;
  testing::internal::CaptureStdout();
  TextReport report;
  result.audit = load(result.table, report);
  result.out = testing::internal::GetCapturedStdout();
  return result;
}
