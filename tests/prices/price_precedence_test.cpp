/*
 * Offers prices to a table through insert_price and reads them back, to pin which offer for a key
 * wins and which ones the audit counts. An offer of an older year is dropped uncounted; one of the
 * same or a newer year replaces the entry and is counted, so the counts can exceed the table's
 * size. The last test checks lookup and iteration over thousands of keys.
 */
#include "prices/price_precedence.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

  // A tie in the year goes to the later offer, which makes three counted stores for one key.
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
  // Names are taken as given, so "a" and "A" are two stations, and a price of 0 is stored like any
  // other.
  insert_price(table, audit, "f", "a", "B", VehicleType::Car, 0, 2023);
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(audit.cars, 3u);
  EXPECT_EQ(audit.motorcycles, 1u);
  EXPECT_EQ(table.find({"A", "B", VehicleType::Motorcycle})->price, 2);
  EXPECT_EQ(table.find({"B", "A", VehicleType::Car})->price, 3);
  EXPECT_EQ(table.find({"a", "B", VehicleType::Car})->price, 0);
  // Both names are known here, but not as this key; C in the next check is a name the table has
  // not seen.
  EXPECT_EQ(table.find({"B", "A", VehicleType::Motorcycle}), std::nullopt);
  EXPECT_EQ(table.find({"C", "A", VehicleType::Car}), std::nullopt);
}

TEST(InsertPriceTest, HoldsManyKeysThroughGrowth) {
  PriceTable table;
  PriceLoaderAudit audit;
  for (int i = 0; i < 300; ++i) {
    for (int j = 0; j < 20; ++j) {
      // Each pair gets its own price, from 0 to 299 * 20 + 19 = 5999, so a mixed-up entry shows.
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
