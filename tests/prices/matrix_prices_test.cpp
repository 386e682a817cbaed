/*
 * Checks the loading of matrix price files, where the first line names the exit stations, each
 * later line starts with an entry station, and the cell where they meet holds the price. A matrix
 * serves one vehicle, which comes from the directory and not from the file. Each test writes
 * files, loads them through load_matrix and compares the table, the audit and the printed text; a
 * row whose length differs from the header's is left out as a whole.
 */
#include "prices/matrix_prices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

PriceLoad load_matrix(VehicleType vehicle) {
  return load_price_directory({.kind = PriceFileKind::Matrix, .vehicle = vehicle});
}

// The corner cell, here X, names no station. A price of 0 is stored as a price, and so is the cell
// from METZ to itself, so all four cells count.
TEST(LoadMatrixPricesTest, StoresPriceFromRowStationToColumnStation) {
  ScratchDir dir;
  write_file("prices/matrix/car/2023-north.tsv",
             "X\tSaint-Avold\tmetz\n"
             "Boulay\t1,20\t2.50\n"
             "metz\t0\t0.5\n");
  const PriceLoad load = load_matrix(VehicleType::Car);
  EXPECT_EQ(load.out, "Loading matrix Car\nLoading matrix 2023-north.tsv -> year 2023\n");
  EXPECT_EQ(price_of(load.table, "BOULAY", "SAINT AVOLD", VehicleType::Car),
            "120 2023 2023-north.tsv");
  EXPECT_EQ(price_of(load.table, "BOULAY", "METZ", VehicleType::Car), "250 2023 2023-north.tsv");
  EXPECT_EQ(price_of(load.table, "METZ", "SAINT AVOLD", VehicleType::Car), "0 2023 2023-north.tsv");
  EXPECT_EQ(price_of(load.table, "METZ", "METZ", VehicleType::Car), "50 2023 2023-north.tsv");
  // Only the direction from row to column is stored.
  EXPECT_EQ(price_of(load.table, "METZ", "BOULAY", VehicleType::Car), "none");
  EXPECT_EQ(load.table.size(), 4u);
  EXPECT_EQ(load.audit.cars, 4u);
  EXPECT_EQ(load.audit.motorcycles, 0u);
}

TEST(LoadMatrixPricesTest, ReportsAndSkipsRowsOfAnotherLength) {
  struct Case {
    std::string_view content;
    std::string_view reported;  // the printed lines after the file's loading line
    std::size_t stored;
    std::vector<std::size_t> error_lines;  // the line number of each reported row
  };
  // A row must have as many cells as the header, after trimming. In the first case the header
  // shrinks to "A, B" while the rows keep three cells, so both are refused. In the second "c"
  // keeps two cells of three and only D is stored. In the fourth the blank line has one empty
  // cell, as many as the header "X", so it passes without an error and without a price.
  const Case cases[] = {
      // An empty corner is trimmed away with its TAB: the header is one cell short.
      {"\tA\tB\nC\t1\t2\nD\t3\t4\n",
       "Invalid line length for C\nInvalid line length for D\n",
       0,
       {2, 3}},
      // Empty cells at the end of a line are trimmed away too.
      {"X\tA\tB\nc\t1\t\t\nD\t3\t4\n", "Invalid line length for C\n", 2, {2}},
      {"X\tA\tB\nC\t1\t2\t3\n\nD\t3\t4\n",
       "Invalid line length for C\nInvalid line length for \n",
       2,
       {2, 3}},
      {"X\n\n", "", 0, {}},
      {"X\tA\tB\n", "", 0, {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file("prices/matrix/motorcycle/2024.tsv", c.content);
    const PriceLoad load = load_matrix(VehicleType::Motorcycle);
    EXPECT_EQ(load.out, "Loading matrix Motorcycle\nLoading matrix 2024.tsv -> year 2024\n" +
                            std::string(c.reported))
        << c.content;
    EXPECT_EQ(load.table.size(), c.stored) << c.content;
    EXPECT_EQ(load.audit.motorcycles, c.stored) << c.content;
    std::vector<PriceLoadError> expected;
    for (const std::size_t line_number : c.error_lines) {
      // The error carries only the line number; its line text stays empty, although the printed
      // message names the row's station in normal form.
      expected.push_back(PriceLoadError{.kind = PriceErrorKind::InvalidLineLength,
                                        .file = "2024.tsv",
                                        .line_number = line_number,
                                        .vehicle = VehicleType::Motorcycle});
    }
    EXPECT_EQ(load.audit.errors, expected) << c.content;
  }
}

TEST(LoadMatrixPricesTest, LaterRowForSameEntryReplacesEarlierAndBothCount) {
  ScratchDir dir;
  write_file("prices/matrix/car/2024.tsv", "X\tA\nB\t1\nB\t2\n");
  const PriceLoad load = load_matrix(VehicleType::Car);
  // Both rows are of the same year, so the second replaces the first, and the audit counts both.
  EXPECT_EQ(price_of(load.table, "B", "A", VehicleType::Car), "200 2024 2024.tsv");
  EXPECT_EQ(load.audit.cars, 2u);
}

TEST(LoadMatrixPricesTest, ReportsMissingDirectoryAndSkipsSubdirectories) {
  {
    ScratchDir dir;
    // Only the motorcycle directory exists, and loading the car matrix must not fall back to it.
    write_file("prices/matrix/motorcycle/2024.tsv", "X\tA\nB\t1\n");
    const PriceLoad load = load_matrix(VehicleType::Car);
    EXPECT_EQ(load.out, "Loading matrix Car\nDirectory prices/matrix/car not found\n");
    EXPECT_EQ(load.table.size(), 0u);
  }
  {
    ScratchDir dir;
    // Here 2024 is a directory among the price files. Its name is announced with a year as a
    // file's would be, but 2025.tsv inside it is not read and the audit records no error.
    write_file("prices/matrix/car/2024/2025.tsv", "X\tA\nB\t1\n");
    const PriceLoad load = load_matrix(VehicleType::Car);
    EXPECT_EQ(load.out, "Loading matrix Car\nLoading matrix 2024 -> year 2024\n");
    EXPECT_EQ(load.table.size(), 0u);
    EXPECT_TRUE(load.audit.errors.empty());
  }
}

}  // namespace
