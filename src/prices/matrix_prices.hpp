#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "name_normalizer.hpp"
#include "prices/price_files.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"

// Loads the matrix price files of `vehicle` (DIR/matrix/car or DIR/matrix/motorcycle, DIR
// being `price_directory`) into `table`: a header of exit stations after a corner cell, then one
// line per entry station with its price to each exit. A line with another number of cells than
// the header is reported ("Invalid line length for {}") and recorded in the returned audit; a
// file without any line or a cell that is not a price is fatal. Reports "Directory {} not
// found" and returns an empty audit without the directory.
[[nodiscard]] PriceLoaderAudit load_matrix_prices(PriceTable& table,
                                                  const NameNormalizer& normalizer,
                                                  VehicleType vehicle,
                                                  std::string_view price_directory, Report& report);

// Loads the matrix price file `file_name` whose content is `text` as `load_matrix_prices` loads a
// file, without announcing it, handing what it steps over to `report`; returns the problem that
// would end the run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_matrix_text(
    std::string_view file_name, std::string_view text, VehicleType vehicle, PriceTable& table,
    const NameNormalizer& normalizer, PriceLoaderAudit& audit, Report& report);

// The loader of the rows of `vehicle`'s matrix files, for `read_table_file`.
[[nodiscard]] TableLoader matrix_loader(VehicleType vehicle);
