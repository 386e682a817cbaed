/*
 * Stores the prices of a triangle pair by pair. A first pass turns each row's station into an id
 * through `StationIds`. The pair loops then go column by column: for station b they read cell b of
 * every later row. A cell without a price leaves a warning and an audit error and the walk goes
 * on; a row that is too short ends it, with the prices stored so far left in the batch.
 */
#include "prices/triangle_prices.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prices/price_text.hpp"

std::optional<PriceFileError> load_triangle_rows(const Table& rows, const PriceFile& file,
                                                 VehicleType vehicle, StationIds& stations,
                                                 PriceFileReading& reading) {
  PriceBatch& batch = reading.batch;
  // Each row's station takes part in a pair with every other row: normalize it once.
  std::vector<NameId> row_stations;
  row_stations.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    row_stations.push_back(stations.id(rows[r].back()));
  }
  const NameId source = batch.add_name(file.name);
  // Row b is paired with every later row, so a complete triangle is read whole.
  for (std::size_t b = 0; b < rows.size(); ++b) {
    const NameId first = row_stations[b];
    for (std::size_t i = b + 1; i < rows.size(); ++i) {
      const NameId second = row_stations[i];
      const Table::Row row = rows[i];
      if (row.size() <= b) {
        return PriceFileError{
            .line_number = i + 1,
            .message =
                fmt::format("the line has {} {}, it lacks cell {} for the price from \"{}\"",
                            row.size(), row.size() == 1 ? "cell" : "cells", b, batch.name(first))};
      }
      const std::optional<std::uint16_t> price = parse_price_point_only(row[b]);
      if (!price) {
        // Copied, since both records below keep the names: the warning copies them and the audit
        // error takes them over.
        std::string entry(batch.name(first));
        std::string exit(batch.name(second));
        reading.warnings.push_back(LoaderWarning{.kind = WarningKind::InvalidPrice,
                                                 .path = file.path,
                                                 .line_number = i + 1,
                                                 .entry = entry,
                                                 .exit = exit});
        reading.audit.errors.push_back(PriceLoadError{.kind = PriceErrorKind::InvalidPrice,
                                                      .file = std::string(file.name),
                                                      .line_number = i + 1,
                                                      .vehicle = vehicle,
                                                      .entry = std::move(entry),
                                                      .exit = std::move(exit)});
        continue;
      }
      batch.insert(source, first, second, vehicle, *price, file.year);
      batch.insert(source, second, first, vehicle, *price, file.year);
    }
  }
  return std::nullopt;
}
