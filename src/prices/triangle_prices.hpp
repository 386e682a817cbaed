#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "name_normalizer.hpp"
#include "prices/price_files.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"

// Loads the triangle price files of `vehicle` (DIR/triangle/car or DIR/triangle/motorcycle, DIR
// being `price_directory`) into `table`. The station of a line is its last cell, and cell b of
// line i holds the price between the stations of lines b and i (b < i, lines counted from 0),
// stored in both directions. Prices take a decimal point only; a cell that gives no price is
// reported ("Invalid price for {} -> {}") and recorded in the returned audit, and a later line
// without cell b is fatal. Reports "Directory {} not found" and returns an empty audit without
// the directory.
[[nodiscard]] PriceLoaderAudit load_triangle_prices(PriceTable& table,
                                                    const NameNormalizer& normalizer,
                                                    VehicleType vehicle,
                                                    std::string_view price_directory,
                                                    Report& report);

// Loads the triangle price file `file_name` whose content is `text` as `load_triangle_prices` loads
// a file, without announcing it, handing what it steps over to `report`; returns the problem that
// would end the run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_triangle_text(
    std::string_view file_name, std::string_view text, VehicleType vehicle, PriceTable& table,
    const NameNormalizer& normalizer, PriceLoaderAudit& audit, Report& report);

// The loader of the rows of `vehicle`'s triangle files, for `read_table_file`.
[[nodiscard]] TableLoader triangle_loader(VehicleType vehicle);
