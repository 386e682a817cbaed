#pragma once

// The prices that every command starts from: the price table, the normalizer that brought its
// station names to their normal form, and how many errors the loaders met.

#include <cstddef>
#include <optional>
#include <string_view>

#include "parallel/job_count.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"

// What a run loaded, read only once loaded.
struct LoadedPrices {
  PriceTable table{};
  NameNormalizer normalizer{};
  std::size_t loader_errors = 0;  // in the loader audit
};

// Reads the alias list and every price file under `price_directory`, handing what it finds to
// `report`, the loader audit last; the price files are read on the threads of `jobs`. Gives no
// prices when the alias list cannot be read, having reported it; running out of memory while
// reading it is fatal.
[[nodiscard]] std::optional<LoadedPrices> load_run_prices(std::string_view price_directory,
                                                          Report& report, JobCount jobs);
