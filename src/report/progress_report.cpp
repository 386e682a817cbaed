/*
 * Counts the findings of a run and shows the counts as a terminal line, which the counting
 * callbacks offer to redraw through `draw_if_due`. The text turns from price files to tolls once
 * `toll_file_read` has set `tolls_`. `run_finished` only stores the totals; `finish` has to come
 * after it, since without them it erases the line and prints no summary.
 */
#include "report/progress_report.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "io/printable_text.hpp"
#include "io/replacement_file.hpp"
#include "io/terminal_line.hpp"

namespace {

// How often the line is redrawn at most.
constexpr auto redraw_interval = std::chrono::milliseconds(100);

// "1 toll", "2 tolls".
std::string counted(std::size_t count, std::string_view thing) {
  // Every count but 1 takes the "s", so zero gives "0 tolls".
  return fmt::format("{} {}{}", count, thing, count == 1 ? "" : "s");
}

}  // namespace

ProgressReport::ProgressReport() = default;

ProgressReport::~ProgressReport() { erase_terminal_line(); }

void ProgressReport::run_started(const RunStarted& run) {
  command_ = run.options.command;
  command_word_ = run.command_name;
}

void ProgressReport::price_file_announced(const PriceFileAnnounced& /*file*/) {
  ++price_files_;
  draw_if_due();
}

void ProgressReport::toll_file_read(std::string_view /*path*/, std::size_t tolls) {
  tolls_ = tolls;
  draw_if_due();
}

void ProgressReport::toll_checked(const TollFindings& /*toll*/) {
  ++tolls_done_;
  draw_if_due();
}

// Copied, because the view is valid only during the call.
void ProgressReport::output_written(std::string_view path) { written_.emplace_back(path); }

void ProgressReport::run_finished(const RunTotals& totals) { totals_ = totals; }

void ProgressReport::finish(const std::vector<std::string>& also_written) {
  erase_terminal_line();
  if (!totals_) {
    return;
  }
  std::vector<std::string> files = written_;
  files.insert(files.end(), also_written.begin(), also_written.end());
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const std::string line =
      fmt::format("trel-toll-tool: {}\n", summary(command_, *totals_, files, seconds));
  // Pushes out buffered standard output first, so that the summary comes after it where both
  // streams share a terminal.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string ProgressReport::summary(Command command, const RunTotals& totals,
                                    const std::vector<std::string>& files, double seconds) {
  std::string text = counted(totals.tolls, "toll");
  if (command == Command::BuildMatrix) {
    text += fmt::format(": {} rebuilt, {} skipped", totals.rebuilt, totals.skipped);
    for (const VehicleType vehicle : {VehicleType::Car, VehicleType::Motorcycle}) {
      // The enum's value is the index, so the order of `vehicles` must follow `VehicleType`.
      const VehicleTotals& sums = totals.vehicles[static_cast<std::size_t>(vehicle)];
      text += fmt::format("; {} {} found, {} obsolete, {} missing", vehicle_text(vehicle),
                          sums.found, sums.obsolete, sums.missing);
    }
  } else if (command == Command::CheckStations) {
    text += fmt::format(": {} in {}", counted(totals.unmatched_stations, "unmatched station"),
                        counted(totals.tolls_with_unmatched, "toll"));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    text += i == 0 ? "; wrote " : ", ";
    text += named_descriptor(files[i]) == 1 ? "standard output" : printable_text(files[i]);
  }
  // 9.5 gives "9.50 s" and 12.34 gives "12.3 s".
  text += seconds < 10 ? fmt::format("; {:.2f} s", seconds) : fmt::format("; {:.1f} s", seconds);
  return text;
}

void ProgressReport::draw_if_due() {
  const Clock::time_point now = Clock::now();
  // The first call draws at once, as `drawn_` is empty. A skipped drawing is not made up later:
  // the counts show at the next finding that is due.
  if (drawn_ && now - *drawn_ < redraw_interval) {
    return;
  }
  drawn_ = now;
  show_terminal_line(progress_text());
}

std::string ProgressReport::progress_text() const {
  if (!tolls_) {
    return fmt::format("{}: loading prices, {} read", command_word_,
                       counted(price_files_, "price file"));
  }
  // An empty toll file counts as done, which also avoids dividing by zero. The division rounds
  // down, so 199 of 200 shows 99%.
  const std::size_t percent = *tolls_ == 0 ? 100 : tolls_done_ * 100 / *tolls_;
  return fmt::format("{}: {} of {} done ({}%)", command_word_, tolls_done_,
                     counted(*tolls_, "toll"), percent);
}
