/*
 * Checks how a price table and a list of sections become a toll matrix with its findings. Each
 * test fills a table through prices_with, then calls compute, which finds the stations, computes
 * the matrix for one vehicle type and turns the reported pairs into readable strings. The tests
 * compare the matrix, the strings and the counters.
 */
#include "matrices/toll_matrices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "prices/price_precedence.hpp"

namespace {

// Fixed, so that the tests do not depend on the clock. Against it, a price of 2024 is obsolete,
// while those of 2025 and 2026 are not.
constexpr int this_year = 2025;

Section section(std::string section_id) {
  Section result;
  result.section_id = std::move(section_id);
  return result;
}

// A price table of a few prices, written straight into it, and a normalizer of `aliases`.
struct Prices {
  PriceTable table;
  NameNormalizer normalizer;
};
// Inserts the prices through insert_price, each under a file name made from its year, such as
// "2024-1,2,3,4.tsv". That name comes back as the source in an obsolete finding. Entry and exit
// are given in normal form here, since only the section names pass through the normalizer in
// compute.
Prices prices_with(
    const std::vector<std::tuple<std::string, std::string, VehicleType, std::uint16_t, int>>&
        prices,
    std::unordered_map<std::string, std::string> aliases = {}) {
  Prices result{.table = PriceTable(), .normalizer = NameNormalizer(std::move(aliases))};
  PriceLoaderAudit audit;
  for (const auto& [entry, exit, vehicle, price, year] : prices) {
    insert_price(result.table, audit, fmt::format("{}-1,2,3,4.tsv", year), entry, exit, vehicle,
                 price, static_cast<std::uint16_t>(year));
  }
  return result;
}

struct Computed {
  RebuiltMatrix outcome;
  // Each obsolete and missing price in pair order: "obsolete ENTRY->EXIT YEAR FILE" or
  // "missing ENTRY->EXIT", the stations named by their normal forms.
  std::vector<std::string> problems;
};

// The matrix of `sections` and its obsolete and missing prices.
Computed compute(const Prices& prices, const std::vector<Section>& sections, VehicleType vehicle) {
  // The stations must come from the same table that compute_matrix reads, as the findings name
  // their pairs by keys into `stations.names`.
  const TollStations stations = find_stations(prices.table, prices.normalizer, sections);
  Computed computed{.outcome = compute_matrix(prices.table, stations, vehicle, this_year),
                    .problems = {}};
  for (const PairFinding& pair : computed.outcome.findings.problems) {
    const std::string& entry = stations.names.at(pair.entry);
    const std::string& exit = stations.names.at(pair.exit);
    computed.problems.push_back(
        pair.status == PairStatus::Missing
            ? fmt::format("missing {}->{}", entry, exit)
            : fmt::format("obsolete {}->{} {} {}", entry, exit, pair.year, pair.source));
  }
  EXPECT_EQ(computed.outcome.findings.vehicle, vehicle);
  return computed;
}

}  // namespace

TEST(ComputeMatrixTest, LooksUpEachDirectionAndReportsObsoleteAndMissingPrices) {
  const Prices prices = prices_with({
      {"NORTH GATE", "SOUTH", VehicleType::Car, 1230, this_year},
      {"NORTH GATE", "EAST", VehicleType::Car, 5, this_year - 1},
      {"SOUTH", "EAST", VehicleType::Car, 250, this_year + 1},
      {"EAST", "NORTH GATE", VehicleType::Motorcycle, 999, this_year},
  });
  const auto [outcome, problems] =
      compute(prices, {section("north-gate"), section("South"), section("east")}, VehicleType::Car);
  // Rows are entries and columns are exits. Prices are stored in hundredths, so 1230 becomes 12.3
  // and 5 becomes 0.05. A missing price leaves 0.0, just like the diagonal, so only the findings
  // tell them apart. EAST to NORTH GATE has a motorcycle price only and counts as missing for a
  // car.
  const std::vector<std::vector<double>> expected = {
      {0.0, 12.3, 0.05},
      {0.0, 0.0, 2.5},
      {0.0, 0.0, 0.0},
  };
  EXPECT_EQ(outcome.matrix.matrix_prices, expected);
  EXPECT_EQ(problems,
            (std::vector<std::string>{"obsolete NORTH GATE->EAST 2024 2024-1,2,3,4.tsv",
                                      "missing SOUTH->NORTH GATE", "missing EAST->NORTH GATE",
                                      "missing EAST->SOUTH"}));
  // An obsolete price is still used and counts as found too. The six ordered pairs of different
  // sections are therefore 3 found and 3 missing, with the 1 obsolete among the found.
  EXPECT_EQ(outcome.findings.found, 3u);
  EXPECT_EQ(outcome.findings.obsolete, 1u);
  EXPECT_EQ(outcome.findings.missing, 3u);
  EXPECT_EQ(outcome.matrix.friendly_name, "Car");
  EXPECT_EQ(outcome.matrix.permit_id, "");
  EXPECT_EQ(outcome.matrix.limit_to_vehicles, (std::vector<std::string>{"PRIVATE", "TAXI", "EV"}));
}

TEST(ComputeMatrixTest, MotorcycleMatrixUsesMotorcyclePricesOnly) {
  const Prices prices = prices_with({
      {"A", "B", VehicleType::Car, 100, this_year},
      {"B", "A", VehicleType::Motorcycle, 50, this_year},
  });
  const auto [outcome, problems] =
      compute(prices, {section("A"), section("B")}, VehicleType::Motorcycle);
  // The car price of 100 from A to B is not used as a fallback, so that cell stays 0 and the pair
  // is missing.
  EXPECT_EQ(outcome.matrix.matrix_prices, (std::vector<std::vector<double>>{{0, 0}, {0.5, 0}}));
  EXPECT_EQ(problems, std::vector<std::string>{"missing A->B"});
  EXPECT_EQ(outcome.matrix.friendly_name, "Motorcycle");
  EXPECT_EQ(outcome.matrix.limit_to_vehicles, std::vector<std::string>{"MOTORCYCLE"});
}

TEST(ComputeMatrixTest, SectionsWithTheSameNormalFormCostNothingAndAreNotReported) {
  const Prices prices =
      prices_with({{"A", "C", VehicleType::Car, 100, this_year}}, {{"ALPHA", "A"}});
  const auto [outcome, problems] =
      compute(prices, {section("a"), section("alpha"), section("c")}, VehicleType::Car);
  // "a" and "alpha" both become A, so the two cells between them are 0 and count neither as found
  // nor as missing. Findings are kept for each pair of sections, not of names: "missing C->A"
  // comes twice, and 2 found and 2 missing make up the other four cells.
  EXPECT_EQ(outcome.matrix.matrix_prices,
            (std::vector<std::vector<double>>{{0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
  EXPECT_EQ(problems, (std::vector<std::string>{"missing C->A", "missing C->A"}));
  EXPECT_EQ(outcome.findings.found, 2u);
  EXPECT_EQ(outcome.findings.missing, 2u);
}

TEST(ComputeMatrixTest, HandlesNoSectionAndOneSection) {
  const Prices prices = prices_with({});
  const auto none = compute(prices, {}, VehicleType::Car);
  EXPECT_TRUE(none.outcome.matrix.matrix_prices.empty());
  EXPECT_TRUE(none.problems.empty());
  const auto one = compute(prices, {section("A")}, VehicleType::Car);
  // A single section still gets a 1 by 1 matrix, but its only cell is the diagonal, which no
  // counter includes.
  EXPECT_EQ(one.outcome.matrix.matrix_prices, (std::vector<std::vector<double>>{{0}}));
  EXPECT_EQ(
      one.outcome.findings.found + one.outcome.findings.obsolete + one.outcome.findings.missing,
      0u);
  EXPECT_TRUE(one.problems.empty());
}

TEST(ComputeMatrixTest, CountsBeyondSixteenBits) {
  const Prices prices = prices_with({});
  std::vector<Section> sections;
  // 257 sections give 257 * 256 = 65792 ordered pairs, just above 65535. A 16-bit counter would
  // wrap round to 256.
  for (int i = 0; i < 257; ++i) {
    sections.push_back(section(fmt::format("S{}", i)));
  }
  const auto computed = compute(prices, sections, VehicleType::Car);
  EXPECT_EQ(computed.outcome.findings.missing, 65792u);
  EXPECT_EQ(computed.problems.size(), 65792u);
}
