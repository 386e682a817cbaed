/*
 * Helpers for the price tests: one turns a table lookup into a line of text, the other runs the
 * loader over a single directory and collects table, audit and output.
 */
#include "prices/price_test_support.hpp"

#include <gtest/gtest.h>

#include "prices/price_loading.hpp"
#include "report/text_report.hpp"

std::string price_of(const PriceTable& table, std::string_view entry, std::string_view exit,
                     VehicleType vehicle) {
  const auto found = table.find(
      PriceKey{.entry = std::string(entry), .exit = std::string(exit), .vehicle = vehicle});
  if (!found) {
    return "none";
  }
  return std::to_string(found->price) + " " + std::to_string(found->year) + " " + found->source;
}

PriceLoad load_price_directory(const PriceDirectory& directory, const NameNormalizer& normalizer) {
  PriceLoad result;
  testing::internal::CaptureStdout();
  {
    // The inner scope destroys the report before the capture ends, so whatever it writes until
    // then is captured.
    TextReport report;
    const PriceDirectory directories[] = {directory};
    result.audit = load_price_directories(directories, result.table, normalizer, "prices", report);
  }
  result.out = testing::internal::GetCapturedStdout();
  return result;
}
