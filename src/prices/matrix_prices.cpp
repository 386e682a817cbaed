/*
 * Pairs the first cell of each row with the header's exit of the same column, and offers the price
 * found there. Exit ids are looked up once and then used by position, which works only for rows as
 * wide as the header. A row of another width is passed over, but a bad cell stops the reading,
 * with the offers before it left in the batch.
 */
#include "prices/matrix_prices.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "prices/price_text.hpp"

std::optional<PriceFileError> load_matrix_rows(const Table& rows, const PriceFile& file,
                                               VehicleType vehicle, StationIds& stations,
                                               PriceFileReading& reading) {
  PriceBatch& batch = reading.batch;
  if (rows.empty()) {
    return PriceFileError{.message =
                              "the file holds no line, not even the header of exit stations"};
  }
  const Table::Row header = rows.front();
  // The exit names are the same for every row: normalize them once per file.
  std::vector<NameId> exits(header.size());
  // Starts after the corner cell; `exits[0]` keeps 0 and is not read, as the price loop starts at
  // 1 too.
  for (std::size_t c = 1; c < header.size(); ++c) {
    exits[c] = stations.id(header[c]);
  }
  const NameId source = batch.add_name(file.name);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const Table::Row row = rows[r];
    // Looked up before the width check because the warning below names the entry, so a skipped
    // row's station gets its id too.
    const NameId entry = stations.id(row.front());
    // Rows are lines, counted from 1 for the reader.
    const std::size_t line_number = r + 1;
    if (row.size() != header.size()) {
      reading.warnings.push_back(LoaderWarning{.kind = WarningKind::InvalidLineLength,
                                               .path = file.path,
                                               .line_number = line_number,
                                               .entry = std::string(batch.name(entry))});
      reading.audit.errors.push_back(PriceLoadError{.kind = PriceErrorKind::InvalidLineLength,
                                                    .file = std::string(file.name),
                                                    .line_number = line_number,
                                                    .vehicle = vehicle});
      continue;
    }
    for (std::size_t c = 1; c < row.size(); ++c) {
      const std::optional<std::uint16_t> price = parse_price(row[c]);
      if (!price) {
        return PriceFileError{.line_number = line_number,
                              .message = fmt::format("cell {} is not a price: \"{}\"", c, row[c])};
      }
      batch.insert(source, entry, exits[c], vehicle, *price, file.year);
    }
  }
  return std::nullopt;
}
