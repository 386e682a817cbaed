#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "prices/load_plan.hpp"
#include "prices/price_audit.hpp"
#include "prices/price_file.hpp"
#include "prices/price_precedence.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"

// Reads the planned price file `file` into `reading`, by the rules of its kind. A file that
// cannot be opened is recorded as `record_unopened_file` says; a line that cannot be read, a
// problem with its content, or running out of memory, gives the diagnostic that ends the run.
// Only the batch of `reading` touches a table: files are read side by side.
void read_price_file(const PlannedFile& file, const NameNormalizer& normalizer,
                     PriceFileReading& reading);

// Records in `reading` that the price file at `path` cannot be opened for `reason`: the warning
// that it is skipped when the reason means it is none to read (`is_not_for_reading`: no right to
// read it, gone since the listing, not a regular file); otherwise the diagnostic that ends the
// run, "{path}: cannot open the file: {reason}". Skipping a file for a lack of resources would
// change prices without a word, and differently from run to run.
void record_unopened_file(const std::string& path, const std::error_code& reason,
                          PriceFileReading& reading);

// Loads the price file `file_name` of `directory` whose content is `text` into `table` as the
// loading of the price directory does, without announcing it: reads what its name says and its
// lines, handing its prices to `table` and its warnings to `report` once it is read. Returns the
// problem with its name or a line that would end the run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_price_text(
    const PriceDirectory& directory, std::string_view file_name, std::string_view text,
    PriceTable& table, const NameNormalizer& normalizer, PriceLoaderAudit& audit, Report& report);
