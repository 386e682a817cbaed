#include "prices/price_table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

TEST(PriceKeyTest, PrintsVehicleThenEntryArrowExit) {
  EXPECT_EQ(fmt::format("{}", PriceKey{"NORTH", "SOUTH", VehicleType::Motorcycle}),
            "Motorcycle NORTH->SOUTH");
  EXPECT_EQ(fmt::format("{}", VehicleType::Car), "Car");
}

// Many entry stations with many exits each, stored out of order and partly twice: every key
// keeps its last price through the table's growth, and iteration visits each key once.
TEST(PriceTableStorageTest, KeepsEveryPriceThroughGrowth) {
  PriceTable table;
  const NameId source = table.add_name("2024.tsv");
  constexpr NameId stations = 300;
  for (NameId i = 0; i < stations; ++i) {
    (void)table.add_name("STATION " + std::to_string(i));
  }
  const auto price_for = [](NameId entry, NameId exit, VehicleType vehicle) {
    return static_cast<std::uint16_t>((entry * 7 + exit * 3 + static_cast<NameId>(vehicle)) %
                                      65536);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (NameId k = 0; k < stations * stations; ++k) {
      // A permutation of the pairs, so that neither entries nor exits come in order.
      const NameId pair = (k * 7919) % (stations * stations);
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
    const StoredPrice* found = table.find(entry, exit, vehicle);
    all_match = all_match && found == &stored && stored.price == price_for(entry, exit, vehicle);
  });
  EXPECT_EQ(visited, table.size());
  EXPECT_TRUE(all_match);
  EXPECT_EQ(table.find(1, 1, VehicleType::Car)->price, price_for(1, 1, VehicleType::Car));
  // The file name's id is a name like any other, but no entry station here.
  EXPECT_EQ(table.find(source, 1, VehicleType::Car), nullptr);
  EXPECT_EQ(table.find(stations + 5, 1, VehicleType::Motorcycle), nullptr);
}
