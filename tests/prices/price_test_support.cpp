#include "prices/price_test_support.hpp"

std::string price_of(const PriceTable& table, std::string_view entry, std::string_view exit,
                     VehicleType vehicle) {
  const auto found = table.find(
      PriceKey{.entry = std::string(entry), .exit = std::string(exit), .vehicle = vehicle});
  if (!found) {
    return "none";
  }
  return std::to_string(found->price) + " " + std::to_string(found->year) + " " + found->source;
}
