/*
 * Checks the price matrix that a PriceService computes for a list of sections, along with the
 * findings on obsolete and missing prices. Each test fills a table by hand and hands it to a
 * service; compute then finds the stations of the sections, asks for the matrix of one vehicle and
 * prints the findings as text. Rows stand for entries and columns for exits, in the order of the
 * sections, and amounts change from hundredths to units on the way.
 */
#include "price_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "prices/price_precedence.hpp"
#include "report/text_report.hpp"

namespace {

// Fixed, so that the expected reports do not change with the calendar.
constexpr int this_year = 2025;

Section section(std::string section_id) {
  Section result;
  result.section_id = std::move(section_id);
  return result;
}

// A service over a few prices written straight into its table.
PriceService service_with(
    const std::vector<std::tuple<std::string, std::string, VehicleType, std::uint16_t, int>>&
        prices,
    std::unordered_map<std::string, std::string> aliases = {}) {
  PriceTable table;
  PriceLoaderAudit audit;
  for (const auto& [entry, exit, vehicle, price, year] : prices) {
    // The names go into the table as they are, before any normalizer exists. Tests must therefore
    // write them in normal form, "NORTH GATE", while their sections may say "north-gate".
    insert_price(table, audit, fmt::format("{}-1,2,3,4.tsv", year), entry, exit, vehicle, price,
                 static_cast<std::uint16_t>(year));
  }
  return PriceService(std::move(table), NameNormalizer(std::move(aliases)));
}

// The tests unpack this by position, so the order of the two members matters.
struct Computed {
  MatrixOutcome outcome;
  std::string report;
};

// The matrix of `sections` and the text report's lines for its obsolete and missing prices.
Computed compute(const PriceService& service, const std::vector<Section>& sections,
                 VehicleType vehicle) {
  const TollStations stations = service.find_stations(sections);
  MatrixOutcome outcome = service.compute_matrix(stations, vehicle, this_year);
  testing::internal::CaptureStdout();
  // The findings refer to stations by number, so printing needs the names of the same
  // TollStations. The report is a temporary and is gone before the captured text is fetched.
  TextReport().print_price_lines(outcome.findings, stations.names);
  return {std::move(outcome), testing::internal::GetCapturedStdout()};
}

}  // namespace

// Three sections make six ordered pairs, and the diagonal is not looked up. Three pairs have a
// price, counted in found even where it is obsolete, and three are missing and leave 0.0 in the
// matrix. The obsolete price is still used: 5 hundredths give 0.05. A price from next year is not
// obsolete. The motorcycle price from EAST to NORTH GATE does not help the car, so that pair is
// reported as unknown.
TEST(ComputeMatrixTest, LooksUpEachDirectionAndReportsObsoleteAndMissingPrices) {
  const PriceService service = service_with({
      {"NORTH GATE", "SOUTH", VehicleType::Car, 1230, this_year},
      {"NORTH GATE", "EAST", VehicleType::Car, 5, this_year - 1},
      {"SOUTH", "EAST", VehicleType::Car, 250, this_year + 1},
      {"EAST", "NORTH GATE", VehicleType::Motorcycle, 999, this_year},
  });
  const auto [outcome, report] = compute(
      service, {section("north-gate"), section("South"), section("east")}, VehicleType::Car);
  const std::vector<std::vector<double>> expected = {
      {0.0, 12.3, 0.05},
      {0.0, 0.0, 2.5},
      {0.0, 0.0, 0.0},
  };
  EXPECT_EQ(outcome.matrix.matrix_prices, expected);
  EXPECT_EQ(report,
            "Price is obsolete (from 2024) for Car NORTH GATE->EAST, please update file "
            "2024-1,2,3,4.tsv\n"
            "Unknown price for Car SOUTH->NORTH GATE\n"
            "Unknown price for Car EAST->NORTH GATE\n"
            "Unknown price for Car EAST->SOUTH\n");
  EXPECT_EQ(outcome.findings.found, 3u);
  EXPECT_EQ(outcome.findings.obsolete, 1u);
  EXPECT_EQ(outcome.findings.missing, 3u);
  EXPECT_EQ(outcome.matrix.friendly_name, "Car");
  EXPECT_EQ(outcome.matrix.permit_id, "");
  EXPECT_EQ(outcome.matrix.limit_to_vehicles, (std::vector<std::string>{"PRIVATE", "TAXI", "EV"}));
}

TEST(ComputeMatrixTest, MotorcycleMatrixUsesMotorcyclePricesOnly) {
  const PriceService service = service_with({
      {"A", "B", VehicleType::Car, 100, this_year},
      {"B", "A", VehicleType::Motorcycle, 50, this_year},
  });
  const auto [outcome, report] =
      compute(service, {section("A"), section("B")}, VehicleType::Motorcycle);
  EXPECT_EQ(outcome.matrix.matrix_prices, (std::vector<std::vector<double>>{{0, 0}, {0.5, 0}}));
  EXPECT_EQ(report, "Unknown price for Motorcycle A->B\n");
  EXPECT_EQ(outcome.matrix.friendly_name, "Motorcycle");
  EXPECT_EQ(outcome.matrix.limit_to_vehicles, std::vector<std::string>{"MOTORCYCLE"});
}

// "a" and "alpha" both become A, so the two pairs between them are neither looked up nor counted.
// The other four remain: A to C is found twice, and C to A is missing twice and printed twice,
// once for each of the two sections.
TEST(ComputeMatrixTest, SectionsWithTheSameNormalFormCostNothingAndAreNotReported) {
  const PriceService service =
      service_with({{"A", "C", VehicleType::Car, 100, this_year}}, {{"ALPHA", "A"}});
  const auto [outcome, report] =
      compute(service, {section("a"), section("alpha"), section("c")}, VehicleType::Car);
  EXPECT_EQ(outcome.matrix.matrix_prices,
            (std::vector<std::vector<double>>{{0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
  EXPECT_EQ(report, "Unknown price for Car C->A\nUnknown price for Car C->A\n");
  EXPECT_EQ(outcome.findings.found, 2u);
  EXPECT_EQ(outcome.findings.missing, 2u);
}

TEST(ComputeMatrixTest, HandlesNoSectionAndOneSection) {
  const PriceService service = service_with({});
  const auto none = compute(service, {}, VehicleType::Car);
  EXPECT_TRUE(none.outcome.matrix.matrix_prices.empty());
  EXPECT_EQ(none.report, "");
  const auto one = compute(service, {section("A")}, VehicleType::Car);
  // A single section still gives a matrix of one cell, while no section gives no rows at all.
  EXPECT_EQ(one.outcome.matrix.matrix_prices, (std::vector<std::vector<double>>{{0}}));
  EXPECT_EQ(
      one.outcome.findings.found + one.outcome.findings.obsolete + one.outcome.findings.missing,
      0u);
  EXPECT_EQ(one.report, "");
}

TEST(ComputeMatrixTest, CountsBeyondSixteenBits) {
  const PriceService service = service_with({});
  std::vector<Section> sections;
  // 257 sections without prices give 257 * 256 = 65792 missing pairs, just past the 65535 that
  // sixteen bits hold; 256 sections would give only 65280.
  for (int i = 0; i < 257; ++i) {
    sections.push_back(section(fmt::format("S{}", i)));
  }
  const auto computed = compute(service, sections, VehicleType::Car);
  EXPECT_EQ(computed.outcome.findings.missing, 65792u);
  EXPECT_EQ(std::count(computed.report.begin(), computed.report.end(), '\n'), 65792);
}
