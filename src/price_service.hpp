#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"
#include "toll_file/toll_file.hpp"

// A toll's matrix for one vehicle class, with what its lookups found.
struct MatrixOutcome {
  Matrix matrix;
  std::uint32_t obsolete = 0;   // prices found whose year is before the current year
  std::uint32_t found = 0;      // prices found, the obsolete ones included
  std::uint32_t not_found = 0;  // pairs of different stations without a price
};

// The program's central object: the loaded prices and the name normalizer, built once per run
// and only read afterwards. It does the work of the three commands.
class PriceService {
 public:
  // Reads the alias list and every price file, printing progress and then the loader audit.
  static PriceService load();

  // A service over prices and a normalizer that are already loaded.
  PriceService(PriceTable prices, NameNormalizer normalizer);

  // Number of keys that hold a price.
  [[nodiscard]] std::size_t price_count() const { return prices_.size(); }

  // Prints "Getting prices for {}", then "{exit} {hundredths}" for every price whose entry
  // station is exactly `entry_name` (not normalized), in the table's own order.
  void get_prices(std::string_view entry_name) const;

  // The matrix of `vehicle` prices between `sections`, row = entry, column = exit, in currency
  // units; 0 where both stations have the same name or no price is known. Prints each obsolete
  // price (its year before the current year in UTC) and each missing one.
  [[nodiscard]] MatrixOutcome compute_matrix(const std::vector<Section>& sections,
                                             VehicleType vehicle) const;
  // The same with the current year given.
  [[nodiscard]] MatrixOutcome compute_matrix(const std::vector<Section>& sections,
                                             VehicleType vehicle, int current_year) const;

  // Reads the toll file at `toll_file_path`, rebuilds the Car and Motorcycle matrices of every
  // toll whose rules call for it, reports the counts and writes the whole file to "out.json".
  // Returns DataError, having said why, when the toll file cannot be loaded; a failure to write
  // "out.json" is fatal and leaves an earlier one as it was.
  [[nodiscard]] ExitStatus build_matrix(const std::string& toll_file_path) const;

 private:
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
