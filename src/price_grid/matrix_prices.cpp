/*
 * Loads price matrices for one vehicle type: the header row names the exit stations, the first
 * cell of each later row names the entry, and the other cells are prices. `load_matrix_prices`
 * hands `load_table_files` a callback that passes each table to `load_matrix_table`, which inserts
 * its prices. A row of the wrong length is recorded and skipped, while a bad price is fatal.
 */
#include "price_grid/matrix_prices.hpp"

#include <fmt/core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "io/tsv_table.hpp"
#include "price_grid/price_files.hpp"

namespace {

// Loads the rows of one matrix file after its header.
void load_matrix_table(const Table& rows, const PriceFile& file, VehicleType vehicle,
                       PriceTable& table, StationIds& stations, PriceLoaderAudit& audit) {
  if (rows.empty()) {
    fatal("{}: the file holds no line, not even the header of exit stations", file.path);
  }
  const std::vector<std::string>& header = rows.front();
  // The exit names are the same for every row: normalize them once per file.
  std::vector<NameId> exits(header.size());
  // Cell 0 is the corner above the entry names; `exits[0]` stays unused so that `exits` and the
  // row cells share one index.
  for (std::size_t c = 1; c < header.size(); ++c) {
    exits[c] = stations.id(header[c]);
  }
  const NameId source = table.add_name(file.name);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const NameId entry = stations.id(row.front());
    // Checked before any cell is read: a longer row would index past the end of `exits`.
    if (row.size() != header.size()) {
      fmt::print("Invalid line length for {}\n", table.name(entry));
      audit.errors.push_back(PriceLoadError{
          .file = std::string(file.name), .line = "", .message = "Invalid line length"});
      continue;
    }
    for (std::size_t c = 1; c < row.size(); ++c) {
      const std::optional<std::uint16_t> price = parse_price(row[c]);
      // An empty cell gets no exemption here: whatever `parse_price` rejects ends the run, and the
      // dereference below relies on that.
      if (!price) {
        // Rows are lines, counted from 1 for the reader.
        fatal("{}:{}: cell {} is not a price: \"{}\"", file.path, r + 1, c, row[c]);
      }
      insert_price(table, audit, source, entry, exits[c], vehicle, *price, file.year);
    }
  }
}

}  // namespace

PriceLoaderAudit load_matrix_prices(PriceTable& table, const NameNormalizer& normalizer,
                                    VehicleType vehicle) {
  fmt::print("Loading matrix {}\n", vehicle);
  return load_table_files(
      "Loading matrix {} -> year {}\n", vehicle_directory("prices/matrix", vehicle), table,
      normalizer,
      [&](const Table& rows, const PriceFile& file, StationIds& stations, PriceLoaderAudit& audit) {
        load_matrix_table(rows, file, vehicle, table, stations, audit);
      });
}
