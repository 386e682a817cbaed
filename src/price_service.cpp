#include "price_service.hpp"

#include <fmt/compile.h>
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <variant>

#include "io/exit_status.hpp"
#include "io/replacement_file.hpp"
#include "price_grid/flat_prices.hpp"

namespace {

constexpr std::string_view output_path = "out.json";
constexpr std::string_view rebuild_rule = "entry_exit_price";

// Report lines are gathered and written in large pieces, their formats compiled: a toll can miss
// many thousands of prices, and formatting each line straight to the stream costs more than the
// lookups.
constexpr std::size_t report_flush_size = 64 * 1024;

void write_report(fmt::memory_buffer& report) {
  std::fwrite(report.data(), 1, report.size(), stdout);
  report.clear();
}

int current_utc_year() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

std::vector<std::string> vehicle_limits(VehicleType vehicle) {
  if (vehicle == VehicleType::Motorcycle) {
    return {"MOTORCYCLE"};
  }
  return {"PRIVATE", "TAXI", "EV"};
}

// Whether the toll's matrices are rebuilt: a single rule always, several when the first is
// the entry/exit price rule, none never.
bool is_rebuilt(const Toll& toll) {
  return toll.rules.size() == 1 || (toll.rules.size() > 1 && toll.rules.front() == rebuild_rule);
}

}  // namespace

PriceService::PriceService(PriceTable prices, NameNormalizer normalizer)
    : prices_(std::move(prices)), normalizer_(std::move(normalizer)) {}

PriceService PriceService::load() {
  // The loaders normalize every station name, so the normalizer comes first.
  NameNormalizer normalizer = NameNormalizer::load();
  PriceTable prices;
  const PriceLoaderAudit audit = load_prices(prices, normalizer);
  fmt::print("Price loader audit : {}\n", audit);
  return PriceService(std::move(prices), std::move(normalizer));
}

void PriceService::get_prices(std::string_view entry_name) const {
  fmt::print("Getting prices for {}\n", entry_name);
  const auto entry = prices_.find_name(entry_name);
  if (!entry) {
    return;
  }
  prices_.for_each_from(*entry, [&](NameId, NameId exit, VehicleType, const StoredPrice& price) {
    fmt::print("{} {}\n", prices_.name(exit), price.price);
  });
}

MatrixOutcome PriceService::compute_matrix(const std::vector<Section>& sections,
                                           VehicleType vehicle) const {
  return compute_matrix(sections, vehicle, current_utc_year());
}

MatrixOutcome PriceService::compute_matrix(const std::vector<Section>& sections,
                                           VehicleType vehicle, int current_year) const {
  // Each station name once, with its id in the table when it has any price.
  std::vector<std::string> names;
  std::vector<std::optional<NameId>> ids;
  names.reserve(sections.size());
  ids.reserve(sections.size());
  for (const Section& section : sections) {
    names.push_back(normalizer_.normalize(section.section_id));
    ids.push_back(prices_.find_name(names.back()));
  }

  MatrixOutcome outcome;
  outcome.matrix.friendly_name = std::string(vehicle_text(vehicle));
  outcome.matrix.limit_to_vehicles = vehicle_limits(vehicle);
  outcome.matrix.matrix_prices.reserve(sections.size());
  fmt::memory_buffer report;
  for (std::size_t row = 0; row < sections.size(); ++row) {
    std::vector<double> prices(sections.size(), 0.0);
    // The row's lookups hit memory all over the table: start them all before waiting for any.
    if (ids[row]) {
      for (const std::optional<NameId>& exit : ids) {
        if (exit) {
          prices_.prefetch(*ids[row], *exit, vehicle);
        }
      }
    }
    for (std::size_t column = 0; column < sections.size(); ++column) {
      // Sections with the same station name cost nothing between them: nothing to report.
      if (names[column] == names[row]) {
        continue;
      }
      const StoredPrice* stored = nullptr;
      if (ids[row] && ids[column]) {
        stored = prices_.find(*ids[row], *ids[column], vehicle);
      }
      if (stored == nullptr) {
        fmt::format_to(fmt::appender(report), FMT_COMPILE("Unknown price for {} {}->{}\n"),
                       vehicle_text(vehicle), names[row], names[column]);
        ++outcome.not_found;
      } else {
        prices[column] = stored->price / 100.0;
        ++outcome.found;
        if (stored->year < current_year) {
          fmt::format_to(
              fmt::appender(report),
              FMT_COMPILE("Price is obsolete (from {}) for {} {}->{}, please update file {}\n"),
              stored->year, vehicle_text(vehicle), names[row], names[column],
              prices_.name(stored->source));
          ++outcome.obsolete;
        }
      }
      if (report.size() >= report_flush_size) {
        write_report(report);
      }
    }
    outcome.matrix.matrix_prices.push_back(std::move(prices));
  }
  write_report(report);
  return outcome;
}

ExitStatus PriceService::build_matrix(const std::string& toll_file_path) const {
  fmt::print("Building matrix for {}\n", toll_file_path);
  auto loaded = load_toll_file(toll_file_path);
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    fmt::print("Failed to load toll file {}\n", toll_file_path);
    std::fflush(stdout);
    // A script must not go on with a stale out.json: say why, and end with a failure status.
    fmt::print(stderr, "trel-toll-tool: {}\n", error->description);
    return ExitStatus::DataError;
  }
  TollFile& toll_file = std::get<TollFile>(loaded);
  fmt::print("Loaded toll file {} containing {} toll\n", toll_file_path, toll_file.tolls.size());

  for (Toll& toll : toll_file.tolls) {
    fmt::print("Updating toll matrix for {}\n", toll.toll_id);
    if (!is_rebuilt(toll)) {
      fmt::print("Skipping toll {} because it has {} rules\n", toll.toll_id, toll.rules.size());
      continue;
    }
    MatrixOutcome car = compute_matrix(toll.sections, VehicleType::Car);
    MatrixOutcome motorcycle = compute_matrix(toll.sections, VehicleType::Motorcycle);
    toll.entry_exit_matrix.clear();
    toll.entry_exit_matrix.push_back(std::move(car.matrix));
    toll.entry_exit_matrix.push_back(std::move(motorcycle.matrix));
    fmt::print("Car        : Found {} prices, {} obsolete, {} not found\n", car.found, car.obsolete,
               car.not_found);
    fmt::print("Motocycles : Found {} prices, {} obsolete, {} not found\n", motorcycle.found,
               motorcycle.obsolete, motorcycle.not_found);
  }

  // The text goes to the file as it is built: for a large toll file it is several times the
  // size of the records.
  auto created = ReplacementFile::create(std::string(output_path));
  if (const auto* error = std::get_if<std::string>(&created)) {
    fatal("{}: Unable to write file: {}", output_path, *error);
  }
  ReplacementFile& output = std::get<ReplacementFile>(created);
  write_toll_file_json(toll_file, [&](std::string_view piece) { output.write(piece); });
  if (const auto error = output.commit()) {
    fatal("{}: Unable to write file: {}", output_path, *error);
  }
  fmt::print("Wrote {}\n", output_path);
  return ExitStatus::Success;
}
