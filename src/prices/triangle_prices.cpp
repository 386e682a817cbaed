#include "prices/triangle_prices.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/tsv_table.hpp"
#include "prices/price_files.hpp"
#include "prices/price_loading.hpp"
#include "prices/price_text.hpp"

namespace {

// Loads every pair of rows of one triangle file, or returns the problem that ends the run.
std::optional<PriceFileError> load_triangle_table(const Table& rows, const PriceFile& file,
                                                  VehicleType vehicle, PriceBatch& batch,
                                                  StationIds& stations, PriceLoaderAudit& audit,
                                                  Report& report) {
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
        std::string text =
            fmt::format("Invalid price for {} -> {}", batch.name(first), batch.name(second));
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
      batch.insert(source, first, second, vehicle, *price, file.year);
      batch.insert(source, second, first, vehicle, *price, file.year);
    }
  }
  return std::nullopt;
}

}  // namespace

// The loader of the rows of `vehicle`'s triangle files.
TableLoader triangle_loader(VehicleType vehicle) {
  return [vehicle](const Table& rows, const PriceFile& file, PriceBatch& batch,
                   StationIds& stations, PriceLoaderAudit& audit, Report& report) {
    return load_triangle_table(rows, file, vehicle, batch, stations, audit, report);
  };
}

PriceLoaderAudit load_triangle_prices(PriceTable& table, const NameNormalizer& normalizer,
                                      VehicleType vehicle, std::string_view price_directory,
                                      Report& report) {
  return load_price_directories(LoadedDirectories{.triangle = {vehicle}}, table, normalizer,
                                price_directory, report);
}

std::optional<PriceFileError> load_triangle_text(std::string_view file_name, std::string_view text,
                                                 VehicleType vehicle, PriceTable& table,
                                                 const NameNormalizer& normalizer,
                                                 PriceLoaderAudit& audit, Report& report) {
  return load_table_text(file_name, text, table, normalizer, audit, report,
                         triangle_loader(vehicle));
}
