/*
 * Decides whether an offered price enters the table, by comparing its year with the stored one,
 * and counts those that do. Offers by text become ids first, then follow the same path.
 */
#include "prices/price_precedence.hpp"

void insert_price(PriceTable& table, PriceLoaderAudit& audit, NameId source, NameId entry,
                  NameId exit, VehicleType vehicle, std::uint16_t price, std::uint16_t year) {
  // Strictly later: with 2023 stored, 2022 is dropped but another 2023 replaces it, so load order
  // settles ties.
  if (const StoredPrice* stored = table.find(entry, exit, vehicle);
      stored != nullptr && stored->year > year) {
    return;
  }
  if (vehicle == VehicleType::Motorcycle) {
    ++audit.motorcycles;
  } else {
    ++audit.cars;
  }
  table.store(entry, exit, vehicle, StoredPrice{.source = source, .price = price, .year = year});
}

void insert_price(PriceTable& table, PriceLoaderAudit& audit, std::string_view source,
                  std::string_view entry, std::string_view exit, VehicleType vehicle,
                  std::uint16_t price, std::uint16_t year) {
  const NameId source_id = table.add_name(source);
  const NameId entry_id = table.add_name(entry);
  const NameId exit_id = table.add_name(exit);
  insert_price(table, audit, source_id, entry_id, exit_id, vehicle, price, year);
}
