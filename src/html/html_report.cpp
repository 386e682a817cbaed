/*
 * Collects the events of a run into one state object and turns them into a page only at the end.
 * Rows are added as price files and tolls are reported, and each toll worth drawing is also
 * offered to `DrawnTolls`, which later receives its cells. `run_finished` writes the whole page to
 * a replacement file and `commit` renames it. Events must come in run order: files announced
 * before they are loaded, the toll count before the first toll, and the cells before the finish.
 */
#include "html/html_report.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "html/drawn_tolls.hpp"
#include "html/page_sections.hpp"
#include "html/page_writer.hpp"
#include "io/replacement_file.hpp"
#include "report/text_report.hpp"

// What the report keeps until its page is written, and the page once written.
struct HtmlReportState {
  explicit HtmlReportState(const HtmlLimits& limits) : content{.limits = limits}, drawn(limits) {}

  PageContent content;
  DrawnTolls drawn;
  std::optional<ReplacementFile> file;  // the page, written and not yet renamed into place
  std::optional<std::string> write_error;
};

HtmlReport::HtmlReport(std::string path, HtmlLimits limits)
    : path_(std::move(path)), state_(std::make_unique<HtmlReportState>(limits)) {}

// Defined here, where `HtmlReportState` is complete, as `unique_ptr` needs to delete it.
HtmlReport::~HtmlReport() = default;

void HtmlReport::run_started(const RunStarted& run) {
  state_->content.run = run.options;
  state_->content.command_name = run.command_name;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  state_->content.started_at = fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(now));
}

void HtmlReport::price_file_announced(const PriceFileAnnounced& file) {
  // The size before the row is added is the new row's index. If a path is announced twice, later
  // counts go to the second row.
  state_->content.price_file_by_path[file.path] = state_->content.price_files.size();
  state_->content.price_files.push_back(
      {.path = file.path, .kind = file.kind, .vehicle = file.vehicle, .year = file.year});
}

void HtmlReport::price_file_loaded(const PriceFileLoaded& file) {
  const auto found = state_->content.price_file_by_path.find(file.path);
  // Counts for a path that was never announced are ignored.
  if (found != state_->content.price_file_by_path.end()) {
    PriceFileRow& row = state_->content.price_files[found->second];
    row.stored_cars = file.stored_cars;
    row.stored_motorcycles = file.stored_motorcycles;
  }
}

void HtmlReport::loader_warning(const LoaderWarning& warning) {
  // Counted before the limit, so the total stays right when the list is cut short.
  ++state_->content.message_count;
  if (state_->content.messages.size() >= state_->content.limits.listed_messages) {
    return;
  }
  std::string message;
  // Puts the place first, as in "a.csv:12: ", or "a.csv: " when the warning has no line.
  if (warning.path && warning.kind != WarningKind::DirectoryNotFound) {
    message = *warning.path;
    if (warning.line_number) {
      message += fmt::format(":{}", *warning.line_number);
    }
    message += ": ";
  }
  message += warning.kind == WarningKind::UnreadableFile && !warning.reason
                 ? "the file cannot be read"
                 : loader_warning_text(warning);
  state_->content.messages.push_back(std::move(message));
}

void HtmlReport::prices_loaded(const PricesLoaded& prices) {
  state_->content.stored =
      std::array<std::uint32_t, 2>{prices.audit.cars, prices.audit.motorcycles};
  state_->content.kept = prices.kept;
  // The full count, while the list below stops at `listed_messages`.
  state_->content.audit_error_count = prices.audit.errors.size();
  for (const PriceLoadError& error : prices.audit.errors) {
    if (state_->content.audit_errors.size() >= state_->content.limits.listed_messages) {
      break;
    }
    // An error about a whole file has no line.
    state_->content.audit_errors.push_back(
        error.line.empty()
            ? fmt::format("{}: {}", error.file, price_error_message(error))
            : fmt::format("{}:{}: {}", error.file, error.line, price_error_message(error)));
  }
}

void HtmlReport::toll_file_read(std::string_view path, std::size_t tolls) {
  state_->content.toll_file = std::string(path);
  state_->content.toll_count = tolls;
}

void HtmlReport::toll_checked(const TollFindings& toll) {
  TollRow row;
  row.toll_id = toll.toll_id;
  // A toll's place is the number of tolls before it, so tolls must arrive in file order; the
  // requested cells and the `drawn` flag are matched by it.
  row.index = state_->content.tolls.size();
  row.stations = toll.stations.size();
  row.rules = toll.rules;
  row.rebuilt = toll.rebuilt;
  row.unmatched = toll.unmatched;
  row.problems = toll.unmatched.size();
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleFindings& outcome = toll.vehicles[v];
    row.vehicles[v] = {.found = outcome.found,
                       .obsolete = outcome.obsolete,
                       .missing = outcome.missing,
                       .changed = static_cast<std::uint32_t>(outcome.changed.size())};
    if (toll.rebuilt) {
      // Only a rebuilt toll adds its prices: 2 unmatched stations, 3 obsolete and 1 missing make
      // 6. Changed prices do not count as problems. The sum is 64-bit, so two large 32-bit counts
      // cannot overflow it.
      row.problems += std::uint64_t{outcome.obsolete} + outcome.missing;
    }
  }
  // In a small toll file, rebuilt tolls without problems are drawn too. Until `toll_file_read` has
  // set the count, no file is taken as small.
  const bool small_file = state_->content.toll_count &&
                          *state_->content.toll_count <= state_->content.limits.small_toll_file;
  if (toll.rebuilt && !toll.stations.empty() && (row.problems > 0 || small_file)) {
    // Must come before `row` is moved from below.
    state_->drawn.consider(toll, row);
  }
  state_->content.tolls.push_back(std::move(row));
}

std::vector<std::size_t> HtmlReport::tolls_wanting_cells() const { return state_->drawn.indexes(); }

void HtmlReport::toll_cells(std::size_t index, const std::vector<CellFinding>& car,
                            const std::vector<CellFinding>& motorcycle) {
  state_->drawn.take_cells(index, car, motorcycle);
}

void HtmlReport::output_written(std::string_view path) {
  state_->content.output = std::string(path);
}

void HtmlReport::run_finished(const RunTotals& totals) {
  // A toll whose cells never came is not drawn.
  state_->drawn.drop_tolls_without_cells();
  // Flags the rows only after the drop, so the table marks just the tolls that have a heat map.
  for (const DrawnToll& toll : state_->drawn.tolls()) {
    state_->content.tolls[toll.index].drawn = true;
  }
  auto created = ReplacementFile::create(path_);
  if (const auto* error = std::get_if<std::string>(&created)) {
    // This method returns nothing, so the error is kept for `commit` to report.
    state_->write_error = *error;
    return;
  }
  // The file is moved into the state before writing, because it must outlive this call until
  // `commit`, and the writer points at it.
  ReplacementFile& file = state_->file.emplace(std::move(std::get<ReplacementFile>(created)));
  PageWriter page(&file);
  write_page(page, state_->content, state_->drawn, totals);
}

std::optional<std::string> HtmlReport::commit() {
  // Neither a file nor an error means that `run_finished` has not been called. A successful commit
  // leaves the same state, so `commit` is to be called once.
  if (!state_->file && !state_->write_error) {
    return fmt::format("{}: Unable to write file: the run did not finish", path_);
  }
  std::optional<std::string> error = state_->write_error;
  if (state_->file) {
    error = state_->file->commit();
    // Destroys the file object whether or not the rename worked.
    state_->file.reset();
  }
  if (error) {
    return fmt::format("{}: Unable to write file: {}", path_, *error);
  }
  return std::nullopt;
}
