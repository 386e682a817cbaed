#pragma once

#include <optional>

#include "io/tsv_table.hpp"
#include "prices/price_audit.hpp"
#include "prices/price_file.hpp"
#include "prices/price_table.hpp"
#include "prices/station_ids.hpp"

// Reads the rows of a matrix price file of `vehicle` into `reading`: a header of exit stations
// after a corner cell, then one row per entry station with its price to each exit. A row with
// another number of cells than the header is reported and recorded in the audit, and skipped.
// Returns the problem that ends the run: a file without any line, or a cell that is not a price.
[[nodiscard]] std::optional<PriceFileError> load_matrix_rows(const Table& rows,
                                                             const PriceFile& file,
                                                             VehicleType vehicle,
                                                             StationIds& stations,
                                                             PriceFileReading& reading);
