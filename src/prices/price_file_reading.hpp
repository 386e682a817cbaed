#pragma once

#include <optional>
#include <string_view>

#include "prices/load_plan.hpp"
#include "prices/price_audit.hpp"
#include "prices/price_file.hpp"
#include "prices/price_precedence.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"

// Reads the planned price file `file` into `reading`, by the rules of its kind. A file that
// cannot be opened (no permission, not a regular file) gives the warning that it is skipped; a
// line that cannot be read, a problem with its content, or running out of memory, the
// diagnostic that ends the run. Only the batch of `reading` touches a table: files are read side
// by side.
void read_price_file(const PlannedFile& file, const NameNormalizer& normalizer,
                     PriceFileReading& reading);

// Loads the price file `file_name` of `directory` whose content is `text` into `table` as the
// loading of the price directory does, without announcing it: reads what its name says and its
// lines, handing its prices to `table` and its warnings to `report` once it is read. Returns the
// problem with its name or a line that would end the run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_price_text(
    const PriceDirectory& directory, std::string_view file_name, std::string_view text,
    PriceTable& table, const NameNormalizer& normalizer, PriceLoaderAudit& audit, Report& report);
