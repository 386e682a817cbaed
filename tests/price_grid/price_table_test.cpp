#include "price_grid/price_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

TEST(ParsePriceTest, ReadsHundredthsRoundedToTheNearest) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> hundredths;
  };
  const Case cases[] = {
      {"12,50", 1250},
      {"19.99", 1999},
      {"0,53", 53},
      {"2,10", 210},
      {"655.35", 65535},
      {"0", 0},
      {"-0", 0},
      {"+1.5", 150},
      {"3", 300},
      {".5", 50},
      {"5.", 500},
      {"1.5e1", 1500},
      {"15E-1", 150},
      {"0.004", 0},
      {"0.005", 1},
      {"1e-400", 0},
      {"655.36", std::nullopt},
      {"1000", std::nullopt},
      {"1e400", std::nullopt},
      {"-3", std::nullopt},
      {"-0.01", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"", std::nullopt},
      {"12.5 ", std::nullopt},
      {" 12.5", std::nullopt},
      {"1.234,5", std::nullopt},
      {"1,2,3", std::nullopt},
      {"€5", std::nullopt},
      {"abc", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"++1", std::nullopt},
      {"infinit", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_price(c.text), c.hundredths) << "price text: " << c.text;
  }
}

TEST(ParsePriceTest, WithPointOnlyTakesNoDecimalComma) {
  EXPECT_EQ(parse_price_with_point("1.20"), 120);
  EXPECT_EQ(parse_price_with_point("1,20"), std::nullopt);
}

TEST(PriceFileYearTest, TakesYearFromFirstFourBytes) {
  struct Case {
    std::string_view name;
    std::uint16_t year;
  };
  const Case cases[] = {
      {"2023-1,2,3,4.tsv", 2023},
      {"+202-1,2,3,4.tsv", 202},
      {"abcd.tsv", 2019},
      {"23-1,2,3,4.tsv", 2019},
      {"2024", 2024},
      {"0042.tsv", 42},
      {"20é.tsv", 2019},
      {"+-12.tsv", 2019},
      {"9999x", 9999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(price_file_year(c.name), c.year) << "file name: " << c.name;
  }
}

TEST(PriceFileYearDeathTest, EndsTheRunOnANameTooShortOrCutInsideACharacter) {
  EXPECT_EXIT((void)price_file_year("abc"), testing::ExitedWithCode(101), "abc");
  EXPECT_EXIT((void)price_file_year("abcé.tsv"), testing::ExitedWithCode(101), "abcé");
}

TEST(InsertPriceTest, KeepsTheNewestYearAndTheLaterOfferWithinAYear) {
  PriceTable table;
  PriceLoaderAudit audit;
  const PriceKey key{.entry = "A", .exit = "B", .vehicle = VehicleType::Car};

  insert_price(table, audit, "2021.tsv", "A", "B", VehicleType::Car, 100, 2021);
  insert_price(table, audit, "2022.tsv", "A", "B", VehicleType::Car, 200, 2022);
  EXPECT_EQ(table.find(key), (PriceEntry{.source = "2022.tsv", .price = 200, .year = 2022}));
  EXPECT_EQ(audit.cars, 2u);

  insert_price(table, audit, "2021b.tsv", "A", "B", VehicleType::Car, 300, 2021);
  EXPECT_EQ(table.find(key)->price, 200);
  EXPECT_EQ(audit.cars, 2u);

  insert_price(table, audit, "2022b.tsv", "A", "B", VehicleType::Car, 400, 2022);
  EXPECT_EQ(table.find(key), (PriceEntry{.source = "2022b.tsv", .price = 400, .year = 2022}));
  EXPECT_EQ(audit.cars, 3u);
  EXPECT_EQ(audit.motorcycles, 0u);
  EXPECT_TRUE(audit.errors.empty());
  EXPECT_EQ(table.size(), 1u);
}

TEST(InsertPriceTest, KeysDifferByDirectionVehicleAndLetterCase) {
  PriceTable table;
  PriceLoaderAudit audit;
  insert_price(table, audit, "f", "A", "B", VehicleType::Car, 1, 2023);
  insert_price(table, audit, "f", "A", "B", VehicleType::Motorcycle, 2, 2023);
  insert_price(table, audit, "f", "B", "A", VehicleType::Car, 3, 2023);
  insert_price(table, audit, "f", "a", "B", VehicleType::Car, 0, 2023);
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(audit.cars, 3u);
  EXPECT_EQ(audit.motorcycles, 1u);
  EXPECT_EQ(table.find({"A", "B", VehicleType::Motorcycle})->price, 2);
  EXPECT_EQ(table.find({"B", "A", VehicleType::Car})->price, 3);
  EXPECT_EQ(table.find({"a", "B", VehicleType::Car})->price, 0);
  EXPECT_EQ(table.find({"B", "A", VehicleType::Motorcycle}), std::nullopt);
  EXPECT_EQ(table.find({"C", "A", VehicleType::Car}), std::nullopt);
}

TEST(InsertPriceTest, HoldsManyKeysThroughGrowth) {
  PriceTable table;
  PriceLoaderAudit audit;
  for (int i = 0; i < 300; ++i) {
    for (int j = 0; j < 20; ++j) {
      insert_price(table, audit, "f", fmt::format("S{}", i), fmt::format("S{}", j),
                   VehicleType::Car, static_cast<std::uint16_t>(i * 20 + j), 2023);
    }
  }
  ASSERT_EQ(table.size(), 6000u);
  std::size_t visited = 0;
  table.for_each([&](NameId entry, NameId exit, VehicleType vehicle, const StoredPrice& stored) {
    const PriceKey key{std::string(table.name(entry)), std::string(table.name(exit)), vehicle};
    EXPECT_EQ(table.find(key)->price, stored.price);
    ++visited;
  });
  EXPECT_EQ(visited, 6000u);
  EXPECT_EQ(table.find({"S299", "S19", VehicleType::Car})->price, 5999);
}

TEST(PriceLoaderAuditTest, MergeAddsCountsAndAppendsErrorsInOrder) {
  PriceLoaderAudit first{.errors = {{"a.tsv", "", "one"}}, .cars = 2, .motorcycles = 1};
  const PriceLoaderAudit second{
      .errors = {{"b.tsv", "x", "two"}, {"c.tsv", "", "three"}}, .cars = 5, .motorcycles = 7};
  first.merge(second);
  EXPECT_EQ(first.cars, 7u);
  EXPECT_EQ(first.motorcycles, 8u);
  ASSERT_EQ(first.errors.size(), 3u);
  EXPECT_EQ(first.errors[1].message, "two");
  EXPECT_EQ(first.errors[2].message, "three");
  EXPECT_EQ(second.errors.size(), 2u);
}

TEST(PriceLoaderAuditTest, PrintsCountsThenErrorsWithoutFinalLineEnd) {
  EXPECT_EQ(fmt::format("{}", PriceLoaderAudit{}), "Loaded 0 cars and 0 motorcycles");
  const PriceLoaderAudit audit{
      .errors = {{"2023-1,2,3,4.tsv", "A\tB\tx\t1", "Invalid line A\tB\tx\t1 for Car"},
                 {"2024.tsv", "", "Invalid line length"}},
      .cars = 3,
      .motorcycles = 4};
  EXPECT_EQ(fmt::format("{}", audit),
            "Loaded 3 cars and 4 motorcycles\n"
            "Errors:\n"
            "\t2023-1,2,3,4.tsv:A\tB\tx\t1: Invalid line A\tB\tx\t1 for Car\n"
            "\t2024.tsv:: Invalid line length");
}

TEST(PriceKeyTest, PrintsVehicleThenEntryArrowExit) {
  EXPECT_EQ(fmt::format("{}", PriceKey{"NORTH", "SOUTH", VehicleType::Motorcycle}),
            "Motorcycle NORTH->SOUTH");
  EXPECT_EQ(fmt::format("{}", VehicleType::Car), "Car");
}
