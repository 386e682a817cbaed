#include "price_service.hpp"

#include <fmt/core.h>

#include <utility>

#include "price_grid/flat_prices.hpp"

PriceService::PriceService(PriceTable prices, NameNormalizer normalizer)
    : prices_(std::move(prices)), normalizer_(std::move(normalizer)) {}

PriceService PriceService::load() {
  // The loaders normalize every station name, so the normalizer comes first.
  NameNormalizer normalizer = NameNormalizer::load();
  PriceTable prices;
  const PriceLoaderAudit audit = load_prices(prices, normalizer);
  fmt::print("Price loader audit : {}\n", audit);
  return PriceService(std::move(prices), std::move(normalizer));
}

void PriceService::get_prices(std::string_view entry_name) const {
  fmt::print("Getting prices for {}\n", entry_name);
  const auto entry = prices_.find_name(entry_name);
  if (!entry) {
    return;
  }
  prices_.for_each([&](NameId entry_id, NameId exit_id, VehicleType, const StoredPrice& price) {
    if (entry_id == *entry) {
      fmt::print("{} {}\n", prices_.name(exit_id), price.price);
    }
  });
}
