/*
 * Opens a price file, picks the loader for its kind and gathers prices, audit errors, warnings and
 * any fatal diagnostic in one reading. `read_price_file` leaves that reading for its caller to
 * apply, so problems are stored in it rather than reported. `load_price_text` takes the content
 * from memory, goes through the same `load_lines`, and applies the result itself before returning.
 */
#include "prices/price_file_reading.hpp"

#include <fmt/format.h>

#include <new>
#include <string>
#include <system_error>
#include <variant>

#include "io/line_reader.hpp"
#include "io/tsv_table.hpp"
#include "prices/file_names.hpp"
#include "prices/flat_prices.hpp"
#include "prices/matrix_prices.hpp"
#include "prices/station_ids.hpp"
#include "prices/triangle_prices.hpp"

namespace {

// Reads the lines of `file`, of `directory` and with the `columns` its name gives (flat files),
// into `reading` by the rules of its kind; returns the problem that ends the run.
std::optional<PriceFileError> load_lines(const PriceDirectory& directory,
                                         const FlatColumns& columns, const PriceFile& file,
                                         LineReader& lines, const NameNormalizer& normalizer,
                                         PriceFileReading& reading) {
  // Bound to this reading's batch, so the station ids it gives are valid for that batch only.
  StationIds stations(reading.batch, normalizer);
  if (directory.kind == PriceFileKind::Flat) {
    return load_flat_lines(lines, file, columns, stations, reading);
  }
  // Matrix and triangle files are read whole as tables: their rows refer to each other.
  const auto read = read_table(lines);
  if (const auto* failure = std::get_if<LineFailure>(&read)) {
    return PriceFileError{.line_number = failure->line_number, .message = failure->message};
  }
  const Table& rows = std::get<Table>(read);
  // A directory that names no vehicle has its table files read as Car prices.
  const VehicleType vehicle = directory.vehicle.value_or(VehicleType::Car);
  if (directory.kind == PriceFileKind::Matrix) {
    return load_matrix_rows(rows, file, vehicle, stations, reading);
  }
  return load_triangle_rows(rows, file, vehicle, stations, reading);
}

}  // namespace

// The reason alone decides between a warning, after which the run goes on, and the fatal error
// that stops it.
void record_unopened_file(const std::string& path, const std::error_code& reason,
                          PriceFileReading& reading) {
  if (is_not_for_reading(reason)) {
    reading.warnings.push_back(
        LoaderWarning{.kind = WarningKind::UnreadableFile, .path = path, .reason = reason});
  } else {
    reading.fatal_error = fmt::format("{}: cannot open the file: {}", path, reason.message());
  }
}

void read_price_file(const PlannedFile& file, const NameNormalizer& normalizer,
                     PriceFileReading& reading) {
  const PriceFileAnnounced& announced = file.announced;
  try {
    auto opened = read_lines(announced.path);
    if (const auto* reason = std::get_if<std::error_code>(&opened)) {
      record_unopened_file(announced.path, *reason, reading);
      return;
    }
    // `name` is a view of the announced file name, so `file` must outlive the loading.
    const PriceFile read{
        .name = announced.file_name, .path = announced.path, .year = announced.year};
    if (const auto problem =
            load_lines(PriceDirectory{.kind = announced.kind, .vehicle = announced.vehicle},
                       file.columns, read, std::get<LineReader>(opened), normalizer, reading)) {
      // The prices read before the problem stay in the batch beside the diagnostic; whoever
      // applies the reading still gets them.
      reading.fatal_error = price_file_error_line(announced.path, *problem);
    }
  } catch (const std::bad_alloc&) {
    // Turned into a diagnostic here so that the run ends at this file's place in load order, not
    // wherever the file happened to be read.
    reading.fatal_error = fmt::format("out of memory while reading {}", announced.path);
  }
}

std::optional<PriceFileError> load_price_text(const PriceDirectory& directory,
                                              std::string_view file_name, std::string_view text,
                                              PriceTable& table, const NameNormalizer& normalizer,
                                              PriceLoaderAudit& audit, Report& report) {
  const auto name = read_price_file_name(directory.kind, file_name);
  if (const auto* problem = std::get_if<PriceFileError>(&name)) {
    // Returned before any line is read: the table, the audit and the report are untouched.
    return *problem;
  }
  const PriceFileName& read = std::get<PriceFileName>(name);
  const PriceFile file{.name = file_name, .path = std::string(file_name), .year = read.year};
  // Its default batch records, so no price reaches `table` until `apply` below.
  PriceFileReading reading;
  LineReader lines(text);
  const auto problem = load_lines(directory, read.columns, file, lines, normalizer, reading);
  // Done even when there is a problem, so the prices before the failing line are stored.
  reading.batch.apply(table, audit);
  // `apply` counted its stores straight into `audit`; the reading's own counts are zero, so
  // merging adds errors without counting a price twice.
  audit.merge(reading.audit);
  for (const LoaderWarning& warning : reading.warnings) {
    report.loader_warning(warning);
  }
  return problem;
}
