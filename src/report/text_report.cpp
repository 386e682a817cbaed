#include "report/text_report.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "io/exit_status.hpp"
#include "io/printable_text.hpp"
#include "stations/suggestion_phrase.hpp"

namespace {

// The gathered text goes out whenever it passes this size, and at the end of every finding, so
// that it always stands before whatever is printed after the finding (a fatal diagnostic, say).
constexpr std::size_t flush_size = 64 * 1024;

// The most price lines of a toll that are rendered ahead, side by side with other tolls.
constexpr std::size_t most_prepared_lines = 100'000;

}  // namespace

TextReport::TextReport(PriceLines price_lines, std::FILE* out)
    : price_lines_(price_lines), out_(out) {}

void TextReport::flush() {
  // In a run the stream is standard output: one that does not take the text ends the run.
  if (std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) {
    standard_output_failed(errno);
  }
  text_.clear();
}

void TextReport::run_started(const RunOptions& run) { command_ = run.command; }

void TextReport::alias_list_unreadable(std::string_view path) {
  fmt::format_to(fmt::appender(text_), "Unable to proceed : cannot read alias file {}\n",
                 printable(path));
  flush();
}

void TextReport::loader_started(const LoaderStarted& loader) {
  switch (loader.kind) {
    case PriceFileKind::Flat:
      fmt::format_to(fmt::appender(text_), "Loading flat prices\n");
      break;
    case PriceFileKind::Matrix:
      fmt::format_to(fmt::appender(text_), "Loading matrix {}\n",
                     vehicle_text(loader.vehicle.value_or(VehicleType::Car)));
      break;
    case PriceFileKind::Triangle:
      // The same line for both vehicle classes.
      fmt::format_to(fmt::appender(text_), "Loading triangle matrix\n");
      break;
  }
  flush();
}

void TextReport::price_file_announced(const PriceFileAnnounced& file) {
  switch (file.kind) {
    case PriceFileKind::Flat:
      fmt::format_to(fmt::appender(text_), "Loading {} -> year {}\n", printable(file.file_name),
                     file.year);
      break;
    case PriceFileKind::Matrix:
      fmt::format_to(fmt::appender(text_), "Loading matrix {} -> year {}\n",
                     printable(file.file_name), file.year);
      break;
    case PriceFileKind::Triangle:
      fmt::format_to(fmt::appender(text_), "Loading triangle {} -> year {}\n",
                     printable(file.file_name), file.year);
      break;
  }
  flush();
}

void TextReport::loader_warning(const LoaderWarning& warning) {
  if (warning.kind == WarningKind::UnreadableFile ||
      (warning.kind == WarningKind::InvalidPrice && price_lines_ == PriceLines::Omitted)) {
    return;
  }
  // The names and lines of input in a warning are all that can hold a control character.
  fmt::format_to(fmt::appender(text_), "{}\n", printable(warning.text));
  flush();
}

void TextReport::prices_loaded(const PricesLoaded& prices) {
  kept_ = prices.kept;
  fmt::format_to(fmt::appender(text_), "Price loader audit : {}\n", prices.audit);
  flush();
}

void TextReport::toll_file_opened(std::string_view path) {
  if (command_ == Command::CheckStations) {
    fmt::format_to(fmt::appender(text_), "Checking stations of {}\n", printable(path));
  } else {
    fmt::format_to(fmt::appender(text_), "Building matrix for {}\n", printable(path));
  }
  flush();
}

void TextReport::toll_file_read(std::string_view path, std::size_t tolls) {
  if (command_ == Command::CheckStations) {
    return;
  }
  fmt::format_to(fmt::appender(text_), "Loaded toll file {} containing {} toll\n", printable(path),
                 tolls);
  flush();
}

void TextReport::toll_file_failed(std::string_view path, std::string_view reason) {
  fmt::format_to(fmt::appender(text_), "Failed to load toll file {}\n", printable(path));
  flush();
  if (std::fflush(out_) != 0) {
    standard_output_failed(errno);
  }
  // A script must not go on with a stale output: the reason goes where errors go.
  const std::string line = fmt::format("trel-toll-tool: {}\n", printable(reason));
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void TextReport::toll_checked(const TollOutcome& toll) {
  if (command_ == Command::CheckStations) {
    append_unmatched_lines(toll);
    return;
  }
  append_toll_lines(toll, text_, [&] {
    if (text_.size() >= flush_size) {
      flush();
    }
  });
  flush();
}

void TextReport::prepare_toll(const TollOutcome& toll, PreparedToll& prepared) const {
  std::size_t lines = 0;
  for (const VehicleOutcome& vehicle : toll.vehicles) {
    lines += vehicle.problems.size();
  }
  // A toll of very many lines is rendered when it is handed over, a piece at a time, so that
  // its text is never held whole.
  if (command_ == Command::CheckStations || lines > most_prepared_lines) {
    return;
  }
  fmt::memory_buffer text;
  append_toll_lines(toll, text, [] {});
  prepared.text.emplace(text.data(), text.size());
}

void TextReport::toll_checked(const TollOutcome& toll, PreparedToll& prepared) {
  if (!prepared.text) {
    toll_checked(toll);
    return;
  }
  flush();
  if (std::fwrite(prepared.text->data(), 1, prepared.text->size(), out_) != prepared.text->size()) {
    standard_output_failed(errno);
  }
}

template <typename Spill>
void TextReport::append_toll_lines(const TollOutcome& toll, fmt::memory_buffer& out,
                                   Spill spill) const {
  fmt::format_to(fmt::appender(out), FMT_COMPILE("Updating toll matrix for {}\n"),
                 printable(toll.toll_id));
  if (!toll.rebuilt) {
    fmt::format_to(fmt::appender(out), FMT_COMPILE("Skipping toll {} because it has {} rules\n"),
                   printable(toll.toll_id), toll.rules);
    return;
  }
  if (price_lines_ == PriceLines::Shown) {
    for (const VehicleOutcome& vehicle : toll.vehicles) {
      append_price_lines(vehicle, toll.stations, out, spill);
    }
  }
  const VehicleOutcome& car = toll.vehicles[static_cast<int>(VehicleType::Car)];
  const VehicleOutcome& motorcycle = toll.vehicles[static_cast<int>(VehicleType::Motorcycle)];
  fmt::format_to(fmt::appender(out),
                 FMT_COMPILE("Car        : Found {} prices, {} obsolete, {} not found\n"),
                 car.found, car.obsolete, car.missing);
  fmt::format_to(fmt::appender(out),
                 FMT_COMPILE("Motocycles : Found {} prices, {} obsolete, {} not found\n"),
                 motorcycle.found, motorcycle.obsolete, motorcycle.missing);
}

void TextReport::append_unmatched_lines(const TollOutcome& toll) {
  for (const UnmatchedStation& station : toll.unmatched) {
    if (!station.first_appearance) {
      continue;
    }
    fmt::format_to(fmt::appender(text_), FMT_COMPILE("Unmatched station {} in toll {}: {}\n"),
                   printable(station.normal_form), printable(toll.toll_id),
                   printable(suggestion_phrase(station.suggestions)));
    // The alias list takes one comma a line: a name with one of its own gets no alias line, and
    // neither does one with a control character, which the line would show only escaped.
    if (station.best_is_clear && !station.suggestions.empty() &&
        station.normal_form.find(',') == std::string::npos &&
        station.suggestions.front().find(',') == std::string::npos &&
        !has_control_character(station.normal_form) &&
        !has_control_character(station.suggestions.front())) {
      fmt::format_to(std::back_inserter(alias_lines_), FMT_COMPILE("{},{}\n"), station.normal_form,
                     station.suggestions.front());
    }
  }
  if (text_.size() >= flush_size) {
    flush();
  }
}

void TextReport::print_price_lines(const VehicleOutcome& outcome,
                                   const std::vector<std::string>& stations) {
  append_price_lines(outcome, stations, text_, [&] {
    if (text_.size() >= flush_size) {
      flush();
    }
  });
  flush();
}

template <typename Spill>
void TextReport::append_price_lines(const VehicleOutcome& outcome,
                                    const std::vector<std::string>& stations,
                                    fmt::memory_buffer& out, Spill spill) const {
  const std::string_view vehicle = vehicle_text(outcome.vehicle);
  // A toll's names are escaped once, not once a line; nearly always none needs it.
  std::vector<std::string> escaped;
  const std::vector<std::string>* shown = &stations;
  if (std::any_of(stations.begin(), stations.end(), has_control_character)) {
    std::transform(stations.begin(), stations.end(), std::back_inserter(escaped), printable_text);
    shown = &escaped;
  }
  // The price files' names, held by the price table, are checked once for each run of lines
  // from one file.
  std::string_view checked_source;
  std::string escaped_source;
  std::string_view source;
  for (const PairFinding& pair : outcome.problems) {
    const std::string& entry = (*shown)[pair.entry];
    const std::string& exit = (*shown)[pair.exit];
    if (pair.status == PairStatus::Missing) {
      fmt::format_to(fmt::appender(out), FMT_COMPILE("Unknown price for {} {}->{}\n"), vehicle,
                     entry, exit);
    } else {
      if (pair.source.data() != checked_source.data() ||
          pair.source.size() != checked_source.size()) {
        checked_source = pair.source;
        source = pair.source;
        if (has_control_character(source)) {
          escaped_source = printable_text(source);
          source = escaped_source;
        }
      }
      fmt::format_to(
          fmt::appender(out),
          FMT_COMPILE("Price is obsolete (from {}) for {} {}->{}, please update file {}\n"),
          pair.year, vehicle, entry, exit, source);
    }
    spill();
  }
}

void TextReport::output_written(std::string_view path) {
  fmt::format_to(fmt::appender(text_), "Wrote {}\n", printable(path));
  flush();
}

void TextReport::run_finished(const RunTotals& totals) {
  if (command_ == Command::CheckStations) {
    fmt::format_to(fmt::appender(text_), "Found {} unmatched stations in {} tolls\n",
                   totals.unmatched_stations, totals.tolls_with_unmatched);
    fmt::format_to(fmt::appender(text_), "Suggested alias lines:\n");
    text_.append(alias_lines_.data(), alias_lines_.data() + alias_lines_.size());
    flush();
    return;
  }
  if (command_ == Command::CheckPrices) {
    fmt::format_to(fmt::appender(text_), "Price service loaded : PriceService : nb-prices={}\n",
                   kept_);
    flush();
  }
}
