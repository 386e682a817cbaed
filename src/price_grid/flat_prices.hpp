#pragma once

#include <optional>
#include <string_view>

#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"
#include "report/report.hpp"

// Loads every price file under `price_directory` (DIR) into `table`: the flat files, the matrix
// files for Car then Motorcycle, the triangle files for Car then Motorcycle, handing what it
// finds to `report` as it goes. Between prices of the same year for one key, the one loaded
// later wins. Returns the merged audit of all loaders, in that order.
[[nodiscard]] PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer,
                                           std::string_view price_directory, Report& report);

// Loads the flat price files of DIR/flat into `table`: one line per pair of stations, with the
// year and the columns of entry, exit, Car price and Motorcycle price in the file's name
// ("2023-1,2,3,4.tsv"). A price field that gives no price is recorded in the returned audit;
// a file name that breaks those rules, an unreadable line or a missing column is fatal. Reports
// "Directory DIR/flat not found" and returns an empty audit when the directory cannot be
// listed.
[[nodiscard]] PriceLoaderAudit load_flat_prices(PriceTable& table, const NameNormalizer& normalizer,
                                                std::string_view price_directory, Report& report);

// Loads the flat price file `file_name` whose content is `text` as `load_flat_prices` loads a
// file, without announcing it; returns the problem with its name or a line that would end the
// run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_flat_text(std::string_view file_name,
                                                           std::string_view text, PriceTable& table,
                                                           const NameNormalizer& normalizer,
                                                           PriceLoaderAudit& audit);
