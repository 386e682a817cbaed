/*
 * Checks the loading of flat price files, where each line holds one entry, one exit and a price
 * for each vehicle. The file name directs the reading: its first four bytes give the year, and the
 * numbers after the hyphen tell which columns hold entry, exit, car price and motorcycle price.
 * Each test writes files into a scratch directory, loads them all through load_flat and then looks
 * at the table, the audit and the printed text.
 */
#include "prices/flat_prices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "prices/price_table.hpp"
#include "prices/price_test_support.hpp"
#include "stations/name_normalizer.hpp"
#include "test_support.hpp"

namespace {

// Loads the flat price files of the working directory, returning the audit and what it printed.
PriceLoad load_flat(const NameNormalizer& normalizer = NameNormalizer()) {
  return load_price_directory({.kind = PriceFileKind::Flat}, normalizer);
}

TEST(LoadFlatPricesTest, TakesYearAndColumnsFromFileName) {
  struct Case {
    std::string_view file_name;
    std::string_view line;
    std::string_view car;         // EAST to WEST
    std::string_view motorcycle;  // EAST to WEST
  };
  // Columns count from 1. With 2,1,4,3 the line "WEST, EAST, 6.3, 12.5" reads as EAST to WEST,
  // 12.5 for the car and 6.3 for the motorcycle. A fifth number is ignored, a plus sign and
  // leading zeros are allowed, and one column may serve both vehicles, as 3,3 does.
  const Case cases[] = {
      {"2023-1,2,4,5.tsv", "EAST\tWEST\tA1\t12,50\t6,30", "1250 2023", "630 2023"},
      {"2023-1,2,3,4,9.tsv", "EAST\tWEST\t12.5\t6.3", "1250 2023", "630 2023"},
      {"+202-2,1,4,3.tsv", "WEST\tEAST\t6.3\t12.5", "1250 202", "630 202"},
      {"abcd-1,2,3,4.tsv", "EAST\tWEST\t1\t2", "100 2019", "200 2019"},
      {"23-1,2,3,4.tsv", "EAST\tWEST\t1\t2", "100 2019", "200 2019"},
      {"2021 east-+1,+02,3,3.tsv", "EAST\tWEST\t7", "700 2021", "700 2021"},
  };
  for (const Case& c : cases) {
    // The loader takes in the whole directory, so each case needs one of its own; a file left from
    // the case before would add its own loading line to the output.
    ScratchDir dir;
    write_file("prices/flat/" + std::string(c.file_name), "header\n" + std::string(c.line) + "\n");
    const PriceLoad load = load_flat();
    const std::string source = " " + std::string(c.file_name);
    EXPECT_EQ(price_of(load.table, "EAST", "WEST", VehicleType::Car), std::string(c.car) + source)
        << c.file_name;
    EXPECT_EQ(price_of(load.table, "EAST", "WEST", VehicleType::Motorcycle),
              std::string(c.motorcycle) + source)
        << c.file_name;
    EXPECT_EQ(load.table.size(), 2u) << c.file_name;
    // The year is what follows the space in the expected price: "1250 2023" gives "2023".
    EXPECT_EQ(load.out, "Loading flat prices\nLoading " + std::string(c.file_name) + " -> year " +
                            std::string(c.car.substr(c.car.find(' ') + 1)) + "\n")
        << c.file_name;
  }
}

// Each price field stands alone: a bad one is recorded with its vehicle and the full line, and the
// other one still loads. The line from A to C has two bad fields and so gives two errors. 700 is a
// valid number, but its 70000 hundredths exceed the 65535 that a price can hold.
TEST(LoadFlatPricesTest, RecordsFieldWithoutPriceAndStillLoadsOtherVehicle) {
  ScratchDir dir;
  write_file("prices/flat/2023-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "A\tB\t\t2,50\n"
             "A\tC\t-1\tnan\n"
             "B\tC\t1.5\t700\n");
  const PriceLoad load = load_flat();
  EXPECT_EQ(price_of(load.table, "A", "B", VehicleType::Car), "none");
  EXPECT_EQ(price_of(load.table, "A", "B", VehicleType::Motorcycle), "250 2023 2023-1,2,3,4.tsv");
  EXPECT_EQ(price_of(load.table, "B", "C", VehicleType::Car), "150 2023 2023-1,2,3,4.tsv");
  EXPECT_EQ(load.table.size(), 2u);
  EXPECT_EQ(load.audit.cars, 1u);
  EXPECT_EQ(load.audit.motorcycles, 1u);
  const auto error = [](std::string_view line, VehicleType vehicle, std::size_t line_number) {
    return PriceLoadError{.kind = PriceErrorKind::InvalidLine,
                          .file = "2023-1,2,3,4.tsv",
                          .line = std::string(line),
                          .line_number = line_number,
                          .vehicle = vehicle};
  };
  // Line numbers include the header, so the first line of prices is number 2.
  const std::vector<PriceLoadError> expected = {
      error("A\tB\t\t2,50", VehicleType::Car, 2), error("A\tC\t-1\tnan", VehicleType::Car, 3),
      error("A\tC\t-1\tnan", VehicleType::Motorcycle, 3),
      error("B\tC\t1.5\t700", VehicleType::Motorcycle, 4)};
  EXPECT_EQ(load.audit.errors, expected);
}

// Hyphens and apostrophes turn into spaces, yet the space at the end of "Saint-Jean " stays and
// makes a different name from one without it. The alias is looked up by the normal form: "St
// Etienne" becomes ST ETIENNE and then SAINT ETIENNE. The header is skipped before its bytes
// matter, so it need not be UTF-8.
TEST(LoadFlatPricesTest, NormalizesStationFieldsAsWrittenWithoutTrimming) {
  ScratchDir dir;
  write_file("prices/flat/2023-1,2,3,4.tsv",
             "\xff header that is not UTF-8\n"
             "Saint-Jean \tl'Isle d'Abeau\t1\t2\r\n"
             "St Etienne\tÉvry\t3\t4\n");
  const PriceLoad load = load_flat(NameNormalizer(
      std::unordered_map<std::string, std::string>{{"ST ETIENNE", "SAINT ETIENNE"}}));
  EXPECT_EQ(price_of(load.table, "SAINT JEAN ", "L ISLE D ABEAU", VehicleType::Car),
            "100 2023 2023-1,2,3,4.tsv");
  // The CR of a CR LF line end is not part of the last field.
  EXPECT_EQ(price_of(load.table, "SAINT JEAN ", "L ISLE D ABEAU", VehicleType::Motorcycle),
            "200 2023 2023-1,2,3,4.tsv");
  EXPECT_EQ(price_of(load.table, "SAINT ETIENNE", "ÉVRY", VehicleType::Car),
            "300 2023 2023-1,2,3,4.tsv");
  EXPECT_TRUE(load.audit.errors.empty());
}

TEST(LoadFlatPricesTest, LaterPriceOfSameYearReplacesEarlierAndBothCount) {
  ScratchDir dir;
  write_file("prices/flat/2023-1,2,3,4.tsv", "h\nA\tB\t1\t2\nA\tB\t3\t4\n");
  write_file("prices/flat/2022-1,2,3,4.tsv", "h\nA\tB\t5\t6\n");
  // The files load in byte order of their names: 2022 first.
  const PriceLoad load = load_flat();
  EXPECT_EQ(price_of(load.table, "A", "B", VehicleType::Car), "300 2023 2023-1,2,3,4.tsv");
  EXPECT_EQ(price_of(load.table, "A", "B", VehicleType::Motorcycle), "400 2023 2023-1,2,3,4.tsv");
  // The older file's prices are stored and then replaced.
  EXPECT_EQ(load.audit.cars, 3u);
  // One line from 2022 and two from 2023 make three, though the table ends with one price per
  // vehicle.
  EXPECT_EQ(load.audit.motorcycles, 3u);
}

TEST(LoadFlatPricesTest, SkipsWhatCannotBeOpenedAfterAnnouncingIt) {
  ScratchDir dir;
  // This makes a directory whose name looks like a price file. It is announced and then passed
  // over, without looking at the file inside it.
  write_file("prices/flat/2020-1,2,3,4.tsv/inside-1,2,3,4.tsv", "h\nA\tB\t1\t2\n");
  // A file with nothing but a header is valid: it adds no price and no error.
  write_file("prices/flat/2021-1,2,3,4.tsv", "only the header");
  const PriceLoad load = load_flat();
  EXPECT_EQ(load.table.size(), 0u);
  EXPECT_EQ(load.audit.cars + load.audit.motorcycles, 0u);
  EXPECT_TRUE(load.audit.errors.empty());
  EXPECT_NE(load.out.find("Loading 2020-1,2,3,4.tsv -> year 2020\n"), std::string::npos);
  EXPECT_NE(load.out.find("Loading 2021-1,2,3,4.tsv -> year 2021\n"), std::string::npos);
  EXPECT_EQ(load.out.find("inside"), std::string::npos);
}

TEST(LoadFlatPricesTest, ReportsMissingDirectory) {
  ScratchDir dir;
  // A plain file in the place of the directory is reported in the same way as a missing directory.
  write_file("prices/flat", "a file, not a directory");
  const PriceLoad load = load_flat();
  EXPECT_EQ(load.out, "Loading flat prices\nDirectory prices/flat not found\n");
  EXPECT_EQ(load.table.size(), 0u);
}

}  // namespace
