/*
 * Checks how price texts become hundredths held in 16 bits, how a file name yields a year, and how
 * prices gather in a PriceTable while a PriceLoaderAudit counts them. insert_price works with
 * station names and lets the newest year win; add_name and store work one level lower, with ids
 * that the caller keeps. Both ways end in the same table, which find reads by name or by id and
 * for_each walks entry by entry. The remaining tests fix the printed form of audits and keys.
 */
#include "price_grid/price_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

TEST(ParsePriceTest, ReadsHundredthsRoundedToTheNearest) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> hundredths;
  };
  // Halves round up, and the limit applies after rounding: 655.345 gives 65535, while 655.355
  // would give 65536 and so has no price. A negative amount has no price even where it would round
  // to zero, as -0.001 shows, but a negative zero is 0. Exponents may lie far outside the range of
  // a double or an integer: 1e-400 is 0 and 1e400 has no price.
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
      // Read from the decimal text, not through binary fractions: each of these lies just
      // below the half in a double.
      {"1.005", 101},
      {"0.015", 2},
      {"2.675", 268},
      {"1.125", 113},
      {"655.345", 65535},
      {"655.3549999999999999999999", 65535},
      {"655.355", std::nullopt},
      {"1.00499999999999999999999999", 100},
      {"1005e-3", 101},
      {"0.0000000000000000000000000000000000000000000000001005e49", 101},
      {"100500000000000000000000000000000000000000000000000e-50", 101},
      {"0.00005e2", 1},
      {"0.0000499e2", 0},
      {"1e-1000000000000000000000", 0},
      {"-0.000e5", 0},
      {"-0.001", std::nullopt},
      {"-1e-400", std::nullopt},
      {"1e4", std::nullopt},
      {"6.5535e2", 65535},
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

// The comma is refused outright, not read as the end of the number: 1,20 gives no price instead of
// 100.
TEST(ParsePriceTest, WithPointOnlyTakesNoDecimalComma) {
  EXPECT_EQ(parse_price_with_point("1.20"), 120);
  EXPECT_EQ(parse_price_with_point("1,20"), std::nullopt);
}

TEST(PriceFileYearTest, TakesYearFromFirstFourBytes) {
  struct Case {
    std::string_view name;
    std::uint16_t year;
  };
  // The four bytes must form a number as a whole, with one plus sign allowed, or the year falls
  // back to 2019: "23-1" fails because of its hyphen and "+-12" because of its second sign. In
  // "20é.tsv" the two bytes of é are the third and fourth, so the cut falls between characters and
  // the fallback applies.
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

// The call ends the whole process with status 101, so each check runs it in a child process and
// looks for the name in what that prints on standard error. In "abcé.tsv" the letter é takes the
// fourth and fifth bytes, so a cut after four bytes would split it.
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

  // An older year neither replaces the price nor counts, so the audit stays at 2.
  insert_price(table, audit, "2021b.tsv", "A", "B", VehicleType::Car, 300, 2021);
  EXPECT_EQ(table.find(key)->price, 200);
  EXPECT_EQ(audit.cars, 2u);

  // Within the same year the later offer wins and counts once more. The audit therefore tells how
  // many prices were stored, 3 here, and not how many keys the table holds, which is 1.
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
  // A price of 0 is stored like any other, so a find that meets it must differ from one that finds
  // nothing.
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

// The 300 entries and 20 exits share the names S0 to S19, so the same name serves on both sides of
// a key.
TEST(InsertPriceTest, HoldsManyKeysThroughGrowth) {
  PriceTable table;
  PriceLoaderAudit audit;
  for (int i = 0; i < 300; ++i) {
    for (int j = 0; j < 20; ++j) {
      // Each pair gets a price of its own, i * 20 + j, from 0 up to 299 * 20 + 19 = 5999, so an
      // entry that ended up under a wrong key would show.
      insert_price(table, audit, "f", fmt::format("S{}", i), fmt::format("S{}", j),
                   VehicleType::Car, static_cast<std::uint16_t>(i * 20 + j), 2023);
    }
  }
  ASSERT_EQ(table.size(), 6000u);
  std::size_t visited = 0;
  table.for_each([&](NameId entry, NameId exit, VehicleType vehicle, const StoredPrice& stored) {
    // The ids are turned back into names so that the lookup goes the long way, through the text,
    // and must arrive at the entry being visited.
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
  // Merging copies the errors: the audit merged in keeps its own two.
  EXPECT_EQ(second.errors.size(), 2u);
}

TEST(PriceLoaderAuditTest, PrintsCountsThenErrorsWithoutFinalLineEnd) {
  // Without errors the heading "Errors:" is left out too.
  EXPECT_EQ(fmt::format("{}", PriceLoaderAudit{}), "Loaded 0 cars and 0 motorcycles");
  const PriceLoaderAudit audit{
      .errors = {{"2023-1,2,3,4.tsv", "A\tB\tx\t1", "Invalid line A\tB\tx\t1 for Car"},
                 {"2024.tsv", "", "Invalid line length"}},
      .cars = 3,
      .motorcycles = 4};
  // Each error prints as file, line and message with colons between them. An empty line still
  // leaves its colon, hence the two in "2024.tsv::".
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

TEST(ParsePriceTest, ReadsEveryPriceWithUpToTwoDecimalsExactly) {
  // The loop runs past 65535, the last price that fits, so that 655.36 to 656.00 must give no
  // price. ASSERT stops at the first mismatch, which keeps one fault from printing many thousand
  // failures.
  for (std::uint32_t hundredths = 0; hundredths <= 65600; ++hundredths) {
    const std::string units = std::to_string(hundredths / 100);
    // Adding 100 and dropping the first digit keeps the leading zero: 5 becomes "105" and then
    // "05".
    const std::string cents = std::to_string(hundredths % 100 + 100).substr(1);
    const std::optional<std::uint16_t> expected =
        hundredths > 65535 ? std::nullopt : std::optional<std::uint16_t>(hundredths);
    for (const char separator : {'.', ','}) {
      const std::string text = units + separator + cents;
      ASSERT_EQ(parse_price(text), expected) << text;
      // Eight digits or more before the decimals go by the general rule: the same result.
      ASSERT_EQ(parse_price("0000000" + text), expected) << "0000000" << text;
    }
    ASSERT_EQ(parse_price_with_point(units + "." + cents), expected) << units << "." << cents;
    // Amounts that end in a zero can also be written with one decimal: 250 is "2,5" as well as
    // "2,50".
    if (hundredths % 10 == 0) {
      const std::string text = units + "," + cents.substr(0, 1);
      ASSERT_EQ(parse_price(text), expected) << text;
    }
    // Whole units may leave out the decimals, with or without the point: 300 is "3" and "3.".
    if (hundredths % 100 == 0) {
      ASSERT_EQ(parse_price(units), expected) << units;
      ASSERT_EQ(parse_price(units + "."), expected) << units << ".";
    }
  }
}

TEST(ParsePriceTest, ReadsOtherSpellingsByTheGeneralRule) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> hundredths;
  };
  // Leading zeros do not count towards the size of a number, so 00000000001.5 is 150, while
  // 99999999 is too large. A third decimal rounds: 12.346 gives 1235.
  const Case cases[] = {{"+1,5", 150},
                        {"0012.50", 1250},
                        {"1e2", 10000},
                        {".5", 50},
                        {"-0", 0},
                        {"12.346", 1235},
                        {"00000000001.5", 150},
                        {"1,2,3", std::nullopt},
                        {"12.5 ", std::nullopt},
                        {"+", std::nullopt},
                        {"1.", 100},
                        {"", std::nullopt},
                        {"99999999", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_price(c.text), c.hundredths) << "price text: " << c.text;
  }
  EXPECT_EQ(parse_price_with_point("1,5"), std::nullopt);
  EXPECT_EQ(parse_price_with_point("+7"), 700);
}

// Many entry stations with many exits each, stored out of order and partly twice: every key
// keeps its last price through the table's growth, and iteration visits each key once.
TEST(PriceTableStorageTest, KeepsEveryPriceThroughGrowth) {
  PriceTable table;
  // The arithmetic on ids below counts on names being numbered from 0 in the order they are added:
  // the file name takes 0 and the stations 1 to 300.
  const NameId source = table.add_name("2024.tsv");
  constexpr NameId stations = 300;
  for (NameId i = 0; i < stations; ++i) {
    (void)table.add_name("STATION " + std::to_string(i));
  }
  // The different factors give the two directions of a pair different prices: 1 to 2 starts from
  // 13 and 2 to 1 from 17, before the vehicle is added.
  const auto price_for = [](NameId entry, NameId exit, VehicleType vehicle) {
    return static_cast<std::uint16_t>((entry * 7 + exit * 3 + static_cast<NameId>(vehicle)) %
                                      65536);
  };
  // The first pass gives every key the price 1 and the second the final one. As the final prices
  // start at 10, a key that the second pass missed would be noticed.
  for (int pass = 0; pass < 2; ++pass) {
    for (NameId k = 0; k < stations * stations; ++k) {
      // A permutation of the pairs, so that neither entries nor exits come in order.
      const NameId pair = (k * 7919) % (stations * stations);
      // 7919 shares no factor with 90000, so every pair comes up once per pass. For k = 1 the pair
      // is 7919, which gives entry 1 + 26 = 27 and exit 1 + 119 = 120.
      const NameId entry = 1 + pair / stations;
      const NameId exit = 1 + pair % stations;
      for (const VehicleType vehicle : vehicle_types) {
        const std::uint16_t price = pass == 0 ? 1 : price_for(entry, exit, vehicle);
        table.store(entry, exit, vehicle,
                    StoredPrice{.source = source, .price = price, .year = 2024});
      }
    }
  }
  EXPECT_EQ(table.size(), std::size_t{2} * stations * stations);
  std::size_t visited = 0;
  bool all_match = true;
  table.for_each([&](NameId entry, NameId exit, VehicleType vehicle, const StoredPrice& stored) {
    ++visited;
    // Comparing addresses proves that find leads to the very entry being visited, not to a copy
    // with equal values. The results gather in one flag, so that 180000 visits end in a single
    // check.
    const StoredPrice* found = table.find(entry, exit, vehicle);
    all_match = all_match && found == &stored && stored.price == price_for(entry, exit, vehicle);
  });
  EXPECT_EQ(visited, table.size());
  EXPECT_TRUE(all_match);
  EXPECT_EQ(table.find(1, 1, VehicleType::Car)->price, price_for(1, 1, VehicleType::Car));
  // The file name's id is a name like any other, but no entry station here.
  EXPECT_EQ(table.find(source, 1, VehicleType::Car), nullptr);
  // Id 305 lies beyond the last name added; looking it up must give null and not read past the end
  // of the stations.
  EXPECT_EQ(table.find(stations + 5, 1, VehicleType::Motorcycle), nullptr);
}
