#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "price_grid/price_table.hpp"
#include "report/text_report.hpp"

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
