#pragma once

#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"

// Loads every price file under "prices" into `table`: the flat files, the matrix files for Car
// then Motorcycle, the triangle files for Car then Motorcycle, printing progress as it goes.
// Between prices of the same year for one key, the one loaded later wins. Returns the merged
// audit of all loaders, in that order.
[[nodiscard]] PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer);
