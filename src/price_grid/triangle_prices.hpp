#pragma once

#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"

// Loads the triangle price files of `vehicle` ("prices/triangle/car" or
// "prices/triangle/motorcycle") into `table`. The station of a line is its last cell, and cell b
// of line i holds the price between the stations of lines b and i (b < i, lines counted from 0),
// stored in both directions. Prices take a decimal point only; a cell that gives no price is
// printed and recorded in the returned audit, and a later line without cell b is fatal. Prints
// "Directory {} not found" and returns an empty audit without the directory.
[[nodiscard]] PriceLoaderAudit load_triangle_prices(PriceTable& table,
                                                    const NameNormalizer& normalizer,
                                                    VehicleType vehicle);
