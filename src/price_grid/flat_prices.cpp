#include "price_grid/flat_prices.hpp"

PriceLoaderAudit load_prices(PriceTable& /*table*/, const NameNormalizer& /*normalizer*/) {
  return PriceLoaderAudit{};
}
