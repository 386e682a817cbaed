#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "name_normalizer.hpp"
#include "prices/price_files.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"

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

// The year that the name of a flat price file gives, or the problem with the name (as loading
// the file meets it) that ends the run.
[[nodiscard]] std::variant<std::uint16_t, PriceFileError> read_flat_file_year(
    std::string_view file_name);

// Reads the flat price file at `path`, named `file_name`, into `reading`, as `load_flat_prices`
// reads each file; only its batch may touch a table.
void read_flat_file(const std::string& path, std::string_view file_name,
                    const NameNormalizer& normalizer, PriceFileReading& reading);
