#include "price_grid/triangle_prices.hpp"

#include <fmt/core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "io_tools.hpp"
#include "price_grid/price_files.hpp"

namespace {

// Loads every pair of rows of one triangle file.
void load_triangle_table(const Table& rows, VehicleType vehicle, std::uint16_t year,
                         std::string_view file_name, std::string_view path, PriceTable& table,
                         StationIds& stations, PriceLoaderAudit& audit) {
  // Each row's station takes part in a pair with every other row: normalize it once.
  std::vector<NameId> row_stations;
  row_stations.reserve(rows.size());
  for (const std::vector<std::string>& row : rows) {
    row_stations.push_back(stations.id(row.back()));
  }
  const NameId source = table.add_name(file_name);
  // Row b is paired with every later row, so a complete triangle is read whole.
  for (std::size_t b = 0; b < rows.size(); ++b) {
    const NameId first = row_stations[b];
    for (std::size_t i = b + 1; i < rows.size(); ++i) {
      const NameId second = row_stations[i];
      const std::vector<std::string>& row = rows[i];
      if (row.size() <= b) {
        fatal("{}:{}: the line has {} {}, it lacks cell {} for the price from \"{}\"", path, i + 1,
              row.size(), row.size() == 1 ? "cell" : "cells", b, table.name(first));
      }
      const std::optional<std::uint16_t> price = parse_price_with_point(row[b]);
      if (!price) {
        fmt::print("Invalid price for {} -> {}\n", table.name(first), table.name(second));
        audit.errors.push_back(PriceLoadError{
            .file = std::string(file_name),
            .line = "",
            .message =
                fmt::format("Invalid price for {} -> {}", table.name(first), table.name(second))});
        continue;
      }
      insert_price(table, audit, source, first, second, vehicle, *price, year);
      insert_price(table, audit, source, second, first, vehicle, *price, year);
    }
  }
}

}  // namespace

PriceLoaderAudit load_triangle_prices(PriceTable& table, const NameNormalizer& normalizer,
                                      VehicleType vehicle) {
  // The same line for both vehicle classes.
  fmt::print("Loading triangle matrix\n");
  const std::string directory = vehicle_directory("prices/triangle", vehicle);
  PriceLoaderAudit audit;
  if (!is_directory(directory)) {
    fmt::print("Directory {} not found\n", directory);
    return audit;
  }
  StationIds stations(table, normalizer);
  const std::error_code error = for_each_price_file(directory, [&](std::string_view file_name) {
    const std::string path = directory + "/" + std::string(file_name);
    const std::uint16_t year = price_file_year(file_name, path);
    fmt::print("Loading triangle {} -> year {}\n", file_name, year);
    const auto read = read_tsv(path);
    if (const auto* rows = std::get_if<Table>(&read)) {
      load_triangle_table(*rows, vehicle, year, file_name, path, table, stations, audit);
    }
  });
  if (error) {
    fatal("{}: cannot list the directory: {}", directory, error.message());
  }
  return audit;
}
