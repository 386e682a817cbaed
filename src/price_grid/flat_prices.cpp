#include "price_grid/flat_prices.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "io/exit_status.hpp"
#include "io/line_reader.hpp"
#include "io/utf8_text.hpp"
#include "price_grid/price_files.hpp"
#include "price_grid/price_loading.hpp"

namespace {

constexpr std::string_view flat_ending = ".tsv";

// Where a flat price file keeps its data, as field indices of a line counted from 0.
struct FlatColumns {
  std::uint8_t entry = 0;
  std::uint8_t exit = 0;
  std::array<std::uint8_t, 2> prices{};  // Car, then Motorcycle
};

// What the name of a flat price file says.
struct FlatFileName {
  FlatColumns columns;
  std::uint16_t year = 0;
};

// An item of the column list: a column number from 0 to 255 with an optional "+".
std::optional<std::uint8_t> read_column_number(std::string_view item) {
  if (!item.empty() && item.front() == '+') {
    item.remove_prefix(1);
  }
  if (item.empty()) {
    return std::nullopt;
  }
  unsigned number = 0;
  for (const char c : item) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + static_cast<unsigned>(c - '0');
    if (number > 255) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint8_t>(number);
}

// Reads the year and the column list from `file_name`, in the order of these checks: a "-"
// must start the column list, ".tsv" must end it, every item must be a column number, the name
// must carry a year, and there must be four items at least. Returns the first that fails.
std::variant<FlatFileName, PriceFileError> read_flat_file_name(std::string_view file_name) {
  const auto problem = [](std::string message) {
    return PriceFileError{.message = std::move(message)};
  };
  const std::size_t dash = file_name.find('-');
  if (dash == std::string_view::npos) {
    return problem("the file name has no \"-\" before a column list");
  }
  std::string_view column_list = file_name.substr(dash + 1);
  if (!column_list.ends_with(flat_ending)) {
    return problem(fmt::format("the file name does not end with \"{}\"", flat_ending));
  }
  column_list.remove_suffix(flat_ending.size());
  const std::vector<std::string> items = split_fields(column_list, ',');
  std::vector<std::uint8_t> numbers;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::optional<std::uint8_t> number = read_column_number(items[i]);
    if (!number) {
      return problem(
          fmt::format("item {} of the column list is not a column number from 0 to 255: \"{}\"",
                      i + 1, items[i]));
    }
    numbers.push_back(*number);
  }
  const auto year = read_price_file_year(file_name);
  if (const auto* error = std::get_if<PriceFileError>(&year)) {
    return *error;
  }
  if (numbers.size() < 4) {
    return problem(fmt::format("the column list has {} items, 4 are needed", numbers.size()));
  }
  // Column numbers count from 1; 0 wraps around to the last index in 8 bits.
  const auto index = [](std::uint8_t number) { return static_cast<std::uint8_t>(number - 1); };
  return FlatFileName{.columns = {.entry = index(numbers[0]),
                                  .exit = index(numbers[1]),
                                  .prices = {index(numbers[2]), index(numbers[3])}},
                      .year = std::get<std::uint16_t>(year)};
}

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

// Loads the lines of one flat price file after its header, or returns the problem that ends the
// run.
std::optional<PriceFileError> load_flat_file(LineReader& lines, const FlatFileName& name,
                                             std::string_view file_name, PriceBatch& batch,
                                             StationIds& stations, PriceLoaderAudit& audit) {
  const NameId source = batch.add_name(file_name);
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
  std::string last_entry_text;
  NameId last_entry = 0;
  bool have_last_entry = false;
  while (const std::optional<LineItem> item = lines.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      return unreadable(*error);
    }
    const auto line = std::get<std::string_view>(*item);
    split_field_views(line, '\t', fields);
    if (auto missing = missing_column(name.columns, fields, lines.line_number())) {
      return missing;
    }
    // Flat files list the exits of one entry station line after line.
    if (!have_last_entry || fields[name.columns.entry] != last_entry_text) {
      have_last_entry = true;
      last_entry_text.assign(fields[name.columns.entry]);
      last_entry = stations.id(last_entry_text);
    }
    const NameId entry = last_entry;
    const NameId exit = stations.id(fields[name.columns.exit]);
    for (const VehicleType vehicle : vehicle_types) {
      const std::string_view price_text = fields[name.columns.prices[static_cast<int>(vehicle)]];
      if (const std::optional<std::uint16_t> price = parse_price(price_text)) {
        batch.insert(source, entry, exit, vehicle, *price, name.year);
      } else {
        audit.errors.push_back(
            PriceLoadError{.file = std::string(file_name),
                           .line = std::string(line),
                           .message = fmt::format("Invalid line {} for {}", line, vehicle),
                           .line_number = lines.line_number()});
      }
    }
  }
  return std::nullopt;
}

}  // namespace

PriceLoaderAudit load_flat_prices(PriceTable& table, const NameNormalizer& normalizer,
                                  std::string_view price_directory, Report& report) {
  return load_price_directories(LoadedDirectories{.flat = true}, table, normalizer, price_directory,
                                report);
}

std::variant<std::uint16_t, PriceFileError> read_flat_file_year(std::string_view file_name) {
  const auto read_name = read_flat_file_name(file_name);
  if (const auto* problem = std::get_if<PriceFileError>(&read_name)) {
    return *problem;
  }
  return std::get<FlatFileName>(read_name).year;
}

void read_flat_file(const std::string& path, std::string_view file_name,
                    const NameNormalizer& normalizer, PriceFileReading& reading) {
  const auto read_name = read_flat_file_name(file_name);
  if (const auto* problem = std::get_if<PriceFileError>(&read_name)) {
    reading.fatal_error = price_file_error_line(path, *problem);
    return;
  }
  try {
    auto opened = read_lines(path);
    if (auto* lines = std::get_if<LineReader>(&opened)) {
      StationIds stations(reading.batch, normalizer);
      if (const auto problem = load_flat_file(*lines, std::get<FlatFileName>(read_name), file_name,
                                              reading.batch, stations, reading.audit)) {
        reading.fatal_error = price_file_error_line(path, *problem);
      }
    } else {
      record_unopened_file(path, std::get<std::error_code>(opened), reading);
    }
  } catch (const std::bad_alloc&) {
    reading.fatal_error = fmt::format("out of memory while reading {}", path);
  }
}

std::optional<PriceFileError> load_flat_text(std::string_view file_name, std::string_view text,
                                             PriceTable& table, const NameNormalizer& normalizer,
                                             PriceLoaderAudit& audit) {
  const auto read_name = read_flat_file_name(file_name);
  if (const auto* problem = std::get_if<PriceFileError>(&read_name)) {
    return *problem;
  }
  PriceBatch batch;
  StationIds stations(batch, normalizer);
  LineReader lines(text);
  PriceLoaderAudit file_audit;
  const auto problem = load_flat_file(lines, std::get<FlatFileName>(read_name), file_name, batch,
                                      stations, file_audit);
  batch.apply(table, audit);
  audit.merge(file_audit);
  return problem;
}
