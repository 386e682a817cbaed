#pragma once

#include <optional>

#include "io/tsv_table.hpp"
#include "prices/price_audit.hpp"
#include "prices/price_file.hpp"
#include "prices/price_table.hpp"
#include "prices/station_ids.hpp"

// Reads the rows of a triangle price file of `vehicle` into `reading`. The station of a row is
// its last cell, and cell b of row i holds the price between the stations of rows b and i
// (b < i, rows counted from 0), stored in both directions. Prices take a decimal point only; a
// cell that gives no price is reported and recorded in the audit. Returns the problem that ends
// the run: a later row without cell b.
[[nodiscard]] std::optional<PriceFileError> load_triangle_rows(const Table& rows,
                                                               const PriceFile& file,
                                                               VehicleType vehicle,
                                                               StationIds& stations,
                                                               PriceFileReading& reading);
