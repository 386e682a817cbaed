#pragma once

#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"

// Loads every price file under "prices" into `table`: the flat files, the matrix files for Car
// then Motorcycle, the triangle files for Car then Motorcycle, printing progress as it goes.
// Between prices of the same year for one key, the one loaded later wins. Returns the merged
// audit of all loaders, in that order.
[[nodiscard]] PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer);

// Loads the flat price files of "prices/flat" into `table`: one line per pair of stations, with
// the year and the columns of entry, exit, Car price and Motorcycle price in the file's name
// ("2023-1,2,3,4.tsv"). A price field that gives no price is recorded in the returned audit;
// a file name that breaks those rules, an unreadable line or a missing column is fatal. Prints
// "Directory prices/flat not found" and returns an empty audit when the directory cannot be
// listed.
[[nodiscard]] PriceLoaderAudit load_flat_prices(PriceTable& table,
                                                const NameNormalizer& normalizer);
