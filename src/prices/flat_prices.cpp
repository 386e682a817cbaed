/*
 * Turns each line after the header into at most two offers in the reading's batch, one per vehicle
 * class. A line is split into fields, checked for all four columns, and only then are its fields
 * indexed, its stations looked up and its prices parsed. A bad price costs that price alone, while
 * an unreadable or too short line stops the loop, with the offers of earlier lines left in the
 * batch.
 */
#include "prices/flat_prices.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/utf8_text.hpp"
#include "prices/price_text.hpp"

namespace {

// The first of the file's columns that `fields` lacks, as the problem that ends the run.
std::optional<PriceFileError> missing_column(const FlatColumns& columns,
                                             const std::vector<std::string_view>& fields,
                                             std::size_t line_number) {
  struct Column {
    std::uint8_t index;
    std::string_view role;
  };
  const Column needed[] = {{columns.entry, "the entry station"},
                           {columns.exit, "the exit station"},
                           {columns.prices[0], "the Car price"},
                           {columns.prices[1], "the Motorcycle price"}};
  // Tried in the order entry, exit, Car, Motorcycle, so the first one lacking is named even if a
  // later one has a lower index. Indices count from 0 and the message from 1: with index 4 and 4
  // fields, column 5 is missing.
  for (const Column& column : needed) {
    if (column.index >= fields.size()) {
      return PriceFileError{
          .line_number = line_number,
          .message =
              fmt::format("the line has {} {}, column {} ({}) is missing", fields.size(),
                          fields.size() == 1 ? "field" : "fields", column.index + 1, column.role)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PriceFileError> load_flat_lines(LineReader& lines, const PriceFile& file,
                                              const FlatColumns& columns, StationIds& stations,
                                              PriceFileReading& reading) {
  PriceBatch& batch = reading.batch;
  const NameId source = batch.add_name(file.name);
  const auto unreadable = [&](const LineReadError& error) {
    return PriceFileError{.line_number = lines.line_number(), .message = error.message};
  };
  // The header says nothing we use, and is dropped even when it is not UTF-8; but when no line
  // can be read after it, that ends the run as for any other line.
  if (const std::optional<LineItem> header = lines.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*header); error && error->ends_sequence) {
      return unreadable(*error);
    }
  }
  std::vector<std::string_view> fields;
  // An owned copy, so comparing with it does not depend on the bytes of an earlier line staying in
  // place.
  std::string last_entry_text;
  NameId last_entry = 0;
  // Needed because an empty entry field on the first line would equal the empty initial text and
  // take id 0 without a lookup.
  bool have_last_entry = false;
  while (const std::optional<LineItem> item = lines.next()) {
    // Unlike in the header, any read error here ends the run, even one after which more lines
    // could be read.
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      return unreadable(*error);
    }
    const auto line = std::get<std::string_view>(*item);
    split_field_views(line, '\t', fields);
    if (auto missing = missing_column(columns, fields, lines.line_number())) {
      return missing;
    }
    // Flat files list the exits of one entry station line after line.
    if (!have_last_entry || fields[columns.entry] != last_entry_text) {
      have_last_entry = true;
      last_entry_text.assign(fields[columns.entry]);
      last_entry = stations.id(last_entry_text);
    }
    const NameId entry = last_entry;
    const NameId exit = stations.id(fields[columns.exit]);
    for (const VehicleType vehicle : vehicle_types) {
      // The enum's value is the index, so it must follow the order of `prices`: Car 0, Motorcycle
      // 1.
      const std::string_view price_text = fields[columns.prices[static_cast<int>(vehicle)]];
      if (const std::optional<std::uint16_t> price = parse_price(price_text)) {
        batch.insert(source, entry, exit, vehicle, *price, file.year);
      } else {
        // Recorded per class: a line with two bad prices leaves two errors with the same line
        // number.
        reading.audit.errors.push_back(PriceLoadError{.kind = PriceErrorKind::InvalidLine,
                                                      .file = std::string(file.name),
                                                      .line = std::string(line),
                                                      .line_number = lines.line_number(),
                                                      .vehicle = vehicle});
      }
    }
  }
  return std::nullopt;
}
