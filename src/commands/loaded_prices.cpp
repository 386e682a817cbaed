/*
 * Loads what a run needs in a fixed order: the alias list gives the normalizer, which the price
 * loaders then use to fill the table. A missing normalizer ends the load before any price file is
 * read.
 */
#include "commands/loaded_prices.hpp"

#include <new>
#include <utility>

#include "io/exit_status.hpp"
#include "prices/alias_list.hpp"
#include "prices/price_loading.hpp"
#include "prices/price_paths.hpp"

std::optional<LoadedPrices> load_run_prices(std::string_view price_directory, Report& report,
                                            JobCount jobs) {
  // The loaders normalize every station name, so the normalizer comes first.
  std::optional<NameNormalizer> normalizer;
  try {
    normalizer = load_alias_list(price_directory, report);
  } catch (const std::bad_alloc&) {
    fatal("out of memory while reading {}", alias_list_path(price_directory));
  }
  if (!normalizer) {
    return std::nullopt;
  }
  LoadedPrices prices{.normalizer = std::move(*normalizer)};
  const PriceLoaderAudit audit =
      load_prices(prices.table, prices.normalizer, price_directory, report, jobs);
  // The kept count is the table's size, so it is taken only after all the loaders have finished.
  report.prices_loaded(PricesLoaded{.audit = audit, .kept = prices.table.size()});
  prices.loader_errors = audit.errors.size();
  return prices;
}
