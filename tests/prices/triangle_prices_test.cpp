/*
 * Writes small triangle files into a scratch directory, loads them through load_price_directory
 * and checks the table, the audit and the printed lines. A row holds its prices to the stations of
 * the rows above, in their order, and then its own station's name; the first row has just a name.
 * A price is stored in both directions, while a cell that is no price becomes one error and leaves
 * the rest of the file to load.
 */
#include "prices/triangle_prices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prices/price_table.hpp"
#include "prices/price_test_support.hpp"
#include "stations/name_normalizer.hpp"
#include "test_support.hpp"

namespace {

PriceLoad load_triangle(VehicleType vehicle) {
  // Reads prices/triangle/car or prices/triangle/motorcycle in the working directory, so a
  // ScratchDir with the files must be set up first.
  return load_price_directory({.kind = PriceFileKind::Triangle, .vehicle = vehicle});
}

TEST(LoadTrianglePricesTest, StoresEveryPairOfCompleteTriangleBothWays) {
  ScratchDir dir;
  // The file name starts with the year. Station names are stored in normal form, so "Saint-Cyr"
  // becomes SAINT CYR and the blanks after La Ciotat go.
  write_file("prices/triangle/car/2022 west.tsv",
             "Aubagne\n"
             "1.20\tLa Ciotat  \n"
             "2.50\t1.30\tbandol\n"
             "0\t2\t3.05\tSaint-Cyr\n");
  const PriceLoad load = load_triangle(VehicleType::Car);
  EXPECT_EQ(load.out, "Loading triangle matrix\nLoading triangle 2022 west.tsv -> year 2022\n");
  struct Pair {
    std::string_view first, second, price;
  };
  // The last row holds 0, 2 and 3.05 for the stations of the first, second and third row in turn,
  // here in hundredths.
  const Pair pairs[] = {{"AUBAGNE", "LA CIOTAT", "120"},   {"AUBAGNE", "BANDOL", "250"},
                        {"LA CIOTAT", "BANDOL", "130"},    {"AUBAGNE", "SAINT CYR", "0"},
                        {"LA CIOTAT", "SAINT CYR", "200"}, {"BANDOL", "SAINT CYR", "305"}};
  for (const Pair& pair : pairs) {
    const std::string expected = std::string(pair.price) + " 2022 2022 west.tsv";
    EXPECT_EQ(price_of(load.table, pair.first, pair.second, VehicleType::Car), expected)
        << pair.first << " -> " << pair.second;
    EXPECT_EQ(price_of(load.table, pair.second, pair.first, VehicleType::Car), expected)
        << pair.second << " -> " << pair.first;
  }
  // Four stations make 6 pairs, each stored both ways; the price 0 counts as well.
  EXPECT_EQ(load.table.size(), 12u);
  EXPECT_EQ(load.audit.cars, 12u);
  EXPECT_TRUE(load.audit.errors.empty());
}

TEST(LoadTrianglePricesTest, ReportsCellsWithoutPriceAndLoadsTheOthers) {
  ScratchDir dir;
  // A decimal comma gives no price here, nor does an empty cell; a row one cell short has its
  // own name where the last price would be.
  write_file("prices/triangle/motorcycle/2023.tsv",
             "A\n"
             "1,20\tB\n"
             "1.5\t\tC\n"
             "4\t5\td'Arc\n");
  const PriceLoad load = load_triangle(VehicleType::Motorcycle);
  EXPECT_EQ(load.out,
            "Loading triangle matrix\n"
            "Loading triangle 2023.tsv -> year 2023\n"
            "Invalid price for A -> B\n"
            "Invalid price for B -> C\n"
            "Invalid price for C -> D ARC\n");
  // Each error names the line of the cell.
  const auto error = [](std::string_view entry, std::string_view exit, std::size_t line_number) {
    return PriceLoadError{.kind = PriceErrorKind::InvalidPrice,
                          .file = "2023.tsv",
                          .line_number = line_number,
                          .vehicle = VehicleType::Motorcycle,
                          .entry = std::string(entry),
                          .exit = std::string(exit)};
  };
  // One error per cell, not one per direction, in the order of the file.
  const std::vector<PriceLoadError> expected = {error("A", "B", 2), error("B", "C", 3),
                                                error("C", "D ARC", 4)};
  EXPECT_EQ(load.audit.errors, expected);
  EXPECT_EQ(price_of(load.table, "C", "A", VehicleType::Motorcycle), "150 2023 2023.tsv");
  EXPECT_EQ(price_of(load.table, "D ARC", "A", VehicleType::Motorcycle), "400 2023 2023.tsv");
  EXPECT_EQ(price_of(load.table, "B", "D ARC", VehicleType::Motorcycle), "500 2023 2023.tsv");
  // Of the 6 pairs 3 have no price; the other 3 are stored both ways.
  EXPECT_EQ(load.table.size(), 6u);
  EXPECT_EQ(load.audit.motorcycles, 6u);
  EXPECT_EQ(load.audit.cars, 0u);
}

TEST(LoadTrianglePricesTest, CountsBothDirectionsEvenForOneStation) {
  struct Case {
    std::string_view content;
    // The keys left in the table, against the stores the audit counted: a store over an existing
    // key raises the second alone.
    std::size_t stored;
    std::uint32_t counted;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"A\n", 0, 0},
      // Both rows name the same station: both stores go to one key.
      {"Metz\n1\tMETZ\n", 1, 2},
      // Square table with the names in the last column: the cells above the diagonal are unread.
      {"x\ty\tA\n1\tz\tB\n2\t3\tC\n", 6, 6},
  };
  for (const Case& c : cases) {
    // A new directory per case keeps one case's file from the next.
    ScratchDir dir;
    write_file("prices/triangle/car/2020.tsv", c.content);
    const PriceLoad load = load_triangle(VehicleType::Car);
    EXPECT_EQ(load.table.size(), c.stored) << c.content;
    EXPECT_EQ(load.audit.cars, c.counted) << c.content;
    EXPECT_TRUE(load.audit.errors.empty()) << c.content;
  }
}

TEST(LoadTrianglePricesTest, ReportsMissingDirectory) {
  ScratchDir dir;
  // This makes prices/triangle, but with the other vehicle's directory alone; the load has to
  // report that and go on with an empty table.
  write_file("prices/triangle/motorcycle/2020.tsv", "A\n1\tB\n");
  const PriceLoad load = load_triangle(VehicleType::Car);
  EXPECT_EQ(load.out, "Loading triangle matrix\nDirectory prices/triangle/car not found\n");
  EXPECT_EQ(load.table.size(), 0u);
}

}  // namespace
