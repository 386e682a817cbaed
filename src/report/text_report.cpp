#include "report/text_report.hpp"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "io/exit_status.hpp"
#include "io/printable_text.hpp"
#include "io/terminal_line.hpp"
#include "report/suggestion_phrase.hpp"

namespace {

// The gathered text goes out whenever it passes this size, and at the end of every finding, so
// that it always stands before whatever is printed after the finding (a fatal diagnostic, say).
constexpr std::size_t flush_size = 64 * 1024;

// The most price lines of a toll that are rendered ahead, side by side with other tolls.
constexpr std::size_t most_prepared_lines = 100'000;

// Writes `text` to `out`. A standard output that does not take the text ends the run, and one
// whose reader went away ends the text alone. Standard error, where the text goes when an output
// takes standard output, is written as far as it takes it.
void put_text(std::FILE* out, std::string_view text) {
  erase_terminal_line_before(out);
  if (out != stdout) {
    (void)std::fwrite(text.data(), 1, text.size(), out);
    return;
  }
  if (standard_output_closed()) {
    return;
  }
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    standard_output_write_failed(errno);
  }
}

// `text` as one word of a shell command line: quoted unless it holds only letters, digits and
// "-", "_", ".", "/".
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.' ||
           c == '/';
  });
  if (plain) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

// "Loaded {} cars and {} motorcycles", then "\nErrors:" and one "\n\t{file}:{line}: {message}"
// per error when there are any; no line end after the last part.
template <>
struct fmt::formatter<PriceLoaderAudit> : fmt::formatter<std::string_view> {
  auto format(const PriceLoaderAudit& audit, fmt::format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "Loaded {} cars and {} motorcycles", audit.cars,
                              audit.motorcycles);
    if (!audit.errors.empty()) {
      out = fmt::format_to(out, "\nErrors:");
      for (const PriceLoadError& error : audit.errors) {
        out = fmt::format_to(out, "\n\t{}:{}: {}", printable(error.file), printable(error.line),
                             printable(price_error_message(error)));
      }
    }
    return out;
  }
};

std::string loader_warning_text(const LoaderWarning& warning) {
  const std::string_view path = warning.path ? std::string_view(*warning.path) : "";
  switch (warning.kind) {
    case WarningKind::DirectoryNotFound:
      return fmt::format("Directory {} not found", path);
    case WarningKind::InvalidAliasLine:
      return fmt::format("Invalid alias line {}", warning.line);
    case WarningKind::InvalidLineLength:
      return fmt::format("Invalid line length for {}", warning.entry);
    case WarningKind::InvalidPrice:
      return fmt::format("Invalid price for {} -> {}", warning.entry, warning.exit);
    case WarningKind::UnreadableFile:
      break;
  }
  return fmt::format("Error reading file {}: {}", path, warning.reason.message());
}

std::string price_error_message(const PriceLoadError& error) {
  switch (error.kind) {
    case PriceErrorKind::InvalidLine:
      return fmt::format("Invalid line {} for {}", error.line, error.vehicle);
    case PriceErrorKind::InvalidLineLength:
      return "Invalid line length";
    case PriceErrorKind::InvalidPrice:
      break;
  }
  return fmt::format("Invalid price for {} -> {}", error.entry, error.exit);
}

TextReport::TextReport(PriceLines price_lines, std::FILE* out)
    : price_lines_(price_lines),
      out_(out),
      text_(flush_size, [out](std::string_view piece) { put_text(out, piece); }) {}

void TextReport::flush() { text_.finish(); }

void TextReport::run_started(const RunStarted& run) { command_ = run.options.command; }

void TextReport::alias_list_unreadable(std::string_view path, std::string_view reason) {
  text_.format("Unable to proceed : cannot read alias file {}\n", printable(path));
  flush();
  put_reason(reason);
}

void TextReport::loader_started(const LoaderStarted& loader) {
  switch (loader.kind) {
    case PriceFileKind::Flat:
      text_.format("Loading flat prices\n");
      break;
    case PriceFileKind::Matrix:
      text_.format("Loading matrix {}\n", vehicle_text(loader.vehicle.value_or(VehicleType::Car)));
      break;
    case PriceFileKind::Triangle:
      // The same line for both vehicle classes.
      text_.format("Loading triangle matrix\n");
      break;
  }
  flush();
}

void TextReport::price_file_announced(const PriceFileAnnounced& file) {
  switch (file.kind) {
    case PriceFileKind::Flat:
      text_.format("Loading {} -> year {}\n", printable(file.file_name), file.year);
      break;
    case PriceFileKind::Matrix:
      text_.format("Loading matrix {} -> year {}\n", printable(file.file_name), file.year);
      break;
    case PriceFileKind::Triangle:
      text_.format("Loading triangle {} -> year {}\n", printable(file.file_name), file.year);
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
  text_.format("{}\n", printable(loader_warning_text(warning)));
  flush();
}

void TextReport::prices_loaded(const PricesLoaded& prices) {
  kept_ = prices.kept;
  text_.format("Price loader audit : {}\n", prices.audit);
  flush();
}

void TextReport::toll_file_opened(std::string_view path) {
  if (command_ == Command::CheckStations) {
    text_.format("Checking stations of {}\n", printable(path));
  } else {
    text_.format("Building matrix for {}\n", printable(path));
  }
  flush();
}

void TextReport::toll_file_read(std::string_view path, std::size_t tolls) {
  if (command_ == Command::CheckStations) {
    return;
  }
  text_.format("Loaded toll file {} containing {} toll\n", printable(path), tolls);
  flush();
}

void TextReport::toll_file_failed(std::string_view path, std::string_view reason) {
  text_.format("Failed to load toll file {}\n", printable(path));
  flush();
  put_reason(reason);
}

void TextReport::put_reason(std::string_view reason) {
  if (out_ == stdout && !standard_output_closed() && std::fflush(out_) != 0) {
    standard_output_write_failed(errno);
  }
  // A script must not go on with a stale output: the reason goes where errors go.
  erase_terminal_line();
  const std::string line = fmt::format("trel-toll-tool: {}\n", printable(reason));
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void TextReport::toll_checked(const TollFindings& toll) {
  if (command_ == Command::CheckStations) {
    append_unmatched_lines(toll);
    return;
  }
  append_toll_lines(toll, text_);
  flush();
}

void TextReport::prepare_toll(const TollFindings& toll, PreparedToll& prepared) const {
  std::size_t lines = 0;
  for (const VehicleFindings& vehicle : toll.vehicles) {
    lines += vehicle.problems.size();
  }
  // A toll of very many lines is rendered when it is handed over, a piece at a time, so that
  // its text is never held whole.
  if (command_ == Command::CheckStations || lines > most_prepared_lines) {
    return;
  }
  // About 64 bytes a line.
  TextBuffer text(64 * (lines + 4));
  append_toll_lines(toll, text);
  prepared.text = text.take();
}

void TextReport::prepared_toll_checked(const TollFindings& toll, PreparedToll& prepared) {
  if (!prepared.text) {
    toll_checked(toll);
    return;
  }
  flush();
  put_text(out_, *prepared.text);
}

void TextReport::append_toll_lines(const TollFindings& toll, TextBuffer& out) const {
  out.format(FMT_COMPILE("Updating toll matrix for {}\n"), printable(toll.toll_id));
  if (!toll.rebuilt) {
    out.format(FMT_COMPILE("Skipping toll {} because it has {} rules\n"), printable(toll.toll_id),
               toll.rules);
    return;
  }
  if (price_lines_ == PriceLines::Shown) {
    for (const VehicleFindings& vehicle : toll.vehicles) {
      append_price_lines(vehicle, toll.stations, out);
    }
  }
  const VehicleFindings& car = toll.vehicles[static_cast<int>(VehicleType::Car)];
  const VehicleFindings& motorcycle = toll.vehicles[static_cast<int>(VehicleType::Motorcycle)];
  out.format(FMT_COMPILE("Car        : Found {} prices, {} obsolete, {} not found\n"), car.found,
             car.obsolete, car.missing);
  out.format(FMT_COMPILE("Motocycles : Found {} prices, {} obsolete, {} not found\n"),
             motorcycle.found, motorcycle.obsolete, motorcycle.missing);
}

void TextReport::append_unmatched_lines(const TollFindings& toll) {
  for (const UnmatchedStation& station : toll.unmatched) {
    if (!station.first_appearance) {
      continue;
    }
    text_.format(FMT_COMPILE("Unmatched station {} in toll {}: {}\n"),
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
}

void TextReport::append_price_lines(const VehicleFindings& outcome,
                                    const std::vector<std::string>& stations,
                                    TextBuffer& out) const {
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
      out.format(FMT_COMPILE("Unknown price for {} {}->{}\n"), vehicle, entry, exit);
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
      out.format(FMT_COMPILE("Price is obsolete (from {}) for {} {}->{}, please update file {}\n"),
                 pair.year, vehicle, entry, exit, source);
    }
  }
}

void TextReport::output_written(std::string_view path) {
  text_.format("Wrote {}\n", printable(path));
  flush();
}

void TextReport::prices_listed(const PricesFromStation& listed) {
  text_.format("Getting prices for {}\n", printable(listed.entry));
  for (const ListedPrice& price : listed.prices) {
    text_.format(FMT_COMPILE("{} {}\n"), printable(price.exit), price.price);
  }
  flush();
  if (listed.normal_form) {
    put_reason(
        fmt::format("{} has no price as written; its normal form {} has {} price{}: ask "
                    "for get-prices {}",
                    listed.entry, *listed.normal_form, listed.normal_form_prices,
                    listed.normal_form_prices == 1 ? "" : "s", shell_word(*listed.normal_form)));
  }
}

void TextReport::run_finished(const RunTotals& totals) {
  if (command_ == Command::CheckStations) {
    text_.format("Found {} unmatched stations in {} tolls\n", totals.unmatched_stations,
                 totals.tolls_with_unmatched);
    text_.format("Suggested alias lines:\n");
    text_.put(alias_lines_);
    flush();
    return;
  }
  if (command_ == Command::CheckPrices) {
    text_.format("Price service loaded : PriceService : nb-prices={}\n", kept_);
    flush();
  }
}
