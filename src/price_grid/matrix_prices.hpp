#pragma once

#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"

// Loads the matrix price files of `vehicle` ("prices/matrix/car" or "prices/matrix/motorcycle")
// into `table`: a header of exit stations after a corner cell, then one line per entry station
// with its price to each exit. A line with another number of cells than the header is printed
// and recorded in the returned audit; a file without any line or a cell that is not a price is
// fatal. Prints "Directory {} not found" and returns an empty audit without the directory.
[[nodiscard]] PriceLoaderAudit load_matrix_prices(PriceTable& table,
                                                  const NameNormalizer& normalizer,
                                                  VehicleType vehicle);
