#pragma once

#include <optional>

#include "io/line_reader.hpp"
#include "prices/file_names.hpp"
#include "prices/price_audit.hpp"
#include "prices/price_file.hpp"
#include "prices/station_ids.hpp"

// Reads the lines of a flat price file into `reading`: a header, which is dropped, then one line
// per pair of stations, with the entry, the exit, the Car price and the Motorcycle price in the
// fields of tab-separated `columns` (which the file's name gives). A price field that gives no
// price is recorded in the audit and the other class's price still read. Returns the problem
// that ends the run: a line that cannot be read, or one without all of the columns.
[[nodiscard]] std::optional<PriceFileError> load_flat_lines(LineReader& lines,
                                                            const PriceFile& file,
                                                            const FlatColumns& columns,
                                                            StationIds& stations,
                                                            PriceFileReading& reading);
