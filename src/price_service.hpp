#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"

// The program's central object: the loaded prices and the name normalizer, built once per run
// and only read afterwards. It does the work of the three commands.
class PriceService {
 public:
  // Reads the alias list and every price file, printing progress and then the loader audit.
  static PriceService load();

  // Number of keys that hold a price.
  [[nodiscard]] std::size_t price_count() const { return prices_.size(); }

  // Prints "Getting prices for {}", then "{exit} {hundredths}" for every price whose entry
  // station is exactly `entry_name` (not normalized), in the table's own order.
  void get_prices(std::string_view entry_name) const;

 private:
  PriceService(PriceTable prices, NameNormalizer normalizer);

  PriceTable prices_;
  NameNormalizer normalizer_;
};

// "PriceService : nb-prices={}".
template <>
struct fmt::formatter<PriceService> : fmt::formatter<std::string_view> {
  auto format(const PriceService& service, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "PriceService : nb-prices={}", service.price_count());
  }
};
