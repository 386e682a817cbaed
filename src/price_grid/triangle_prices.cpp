/*
 * Reads price files laid out as a triangle, where each pair of rows shares one cell, and stores
 * that price in both directions. load_triangle_prices hands load_table_files a callback that
 * passes the rows of a file to load_triangle_table. That turns the stations of all rows into ids
 * first and then walks the pairs. A cell that is no price costs only its own pair, while a missing
 * cell ends the run.
 */
#include "price_grid/triangle_prices.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/exit_status.hpp"
#include "io/tsv_table.hpp"
#include "price_grid/price_files.hpp"

namespace {

// Loads every pair of rows of one triangle file.
void load_triangle_table(const Table& rows, const PriceFile& file, VehicleType vehicle,
                         PriceTable& table, StationIds& stations, PriceLoaderAudit& audit,
                         Report& report) {
  // Each row's station takes part in a pair with every other row: normalize it once.
  std::vector<NameId> row_stations;
  row_stations.reserve(rows.size());
  for (const std::vector<std::string>& row : rows) {
    row_stations.push_back(stations.id(row.back()));
  }
  const NameId source = table.add_name(file.name);
  // Row b is paired with every later row, so a complete triangle is read whole.
  for (std::size_t b = 0; b < rows.size(); ++b) {
    const NameId first = row_stations[b];
    // The column is the number of the earlier row. Rows "A", "1.20 B" and "2.50 3.00 C" give 120
    // for A and B, 250 for A and C, and 300 for B and C.
    for (std::size_t i = b + 1; i < rows.size(); ++i) {
      const NameId second = row_stations[i];
      const std::vector<std::string>& row = rows[i];
      if (row.size() <= b) {
        fatal("{}:{}: the line has {} {}, it lacks cell {} for the price from \"{}\"", file.path,
              i + 1, row.size(), row.size() == 1 ? "cell" : "cells", b, table.name(first));
      }
      const std::optional<std::uint16_t> price = parse_price_with_point(row[b]);
      if (!price) {
        std::string text =
            fmt::format("Invalid price for {} -> {}", table.name(first), table.name(second));
        // The warning goes first because the audit entry below takes the text by move.
        report.loader_warning(LoaderWarning{.kind = WarningKind::InvalidPrice,
                                            .path = file.path,
                                            .line_number = i + 1,
                                            .text = text});
        audit.errors.push_back(PriceLoadError{.file = std::string(file.name),
                                              .line = "",
                                              .message = std::move(text),
                                              .line_number = i + 1});
        continue;
      }
      // A second cell for the same two stations replaces the first, as both carry the year of the
      // file. Each pair adds 2 to the audit's count, unless the table holds prices of a later
      // year.
      insert_price(table, audit, source, first, second, vehicle, *price, file.year);
      insert_price(table, audit, source, second, first, vehicle, *price, file.year);
    }
  }
}

}  // namespace

PriceLoaderAudit load_triangle_prices(PriceTable& table, const NameNormalizer& normalizer,
                                      VehicleType vehicle, std::string_view price_directory,
                                      Report& report) {
  report.loader_started(LoaderStarted{.kind = PriceFileKind::Triangle, .vehicle = vehicle});
  return load_table_files(PriceFileKind::Triangle, vehicle,
                          vehicle_directory(price_path(price_directory, "triangle"), vehicle),
                          table, normalizer, report,
                          [&](const Table& rows, const PriceFile& file, StationIds& stations,
                              PriceLoaderAudit& audit, Report& file_report) {
                            // Warnings go to the report that comes with the file, not to the one
                            // of the outer call.
                            load_triangle_table(rows, file, vehicle, table, stations, audit,
                                                file_report);
                          });
}
