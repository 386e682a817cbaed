#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.hpp"

// A run's progress on a terminal: one line on standard error, redrawn at most ten times a second
// as the findings come (the price files loaded, then the tolls done of the toll file's), erased
// at the end; then one summary line of the run's totals, the files written and the time. The
// caller adds it to a run only when standard error is a terminal; it writes nothing to standard
// output.
class ProgressReport final : public Report {
 public:
  ProgressReport();
  ProgressReport(const ProgressReport&) = delete;
  ProgressReport& operator=(const ProgressReport&) = delete;
  // Erases the line, if the run ended without `finish`.
  ~ProgressReport() override;

  void run_started(const RunStarted& run) override;
  void price_file_announced(const PriceFileAnnounced& file) override;
  void toll_file_read(std::string_view path, std::size_t tolls) override;
  void toll_checked(const TollFindings& toll) override;
  void output_written(std::string_view path) override;
  void run_finished(const RunTotals& totals) override;

  // Erases the line and, when the run finished, prints the summary, naming `also_written` (the
  // reports committed after the run) after the files the run wrote.
  void finish(const std::vector<std::string>& also_written);

  // The summary line of a run of `command` that finished with `totals`, wrote `files` (standard
  // output shown as such) and took `seconds`, without "trel-toll-tool: " and the line end.
  [[nodiscard]] static std::string summary(Command command, const RunTotals& totals,
                                           const std::vector<std::string>& files, double seconds);

 private:
  // Draws the line when the last drawing is a tenth of a second old, or there is none.
  void draw_if_due();
  [[nodiscard]] std::string progress_text() const;

  using Clock = std::chrono::steady_clock;
  Clock::time_point started_ = Clock::now();
  std::optional<Clock::time_point> drawn_{};
  Command command_ = Command::CheckPrices;
  std::string command_word_{};
  std::size_t price_files_ = 0;
  std::optional<std::size_t> tolls_{};  // once the toll file is read
  std::size_t tolls_done_ = 0;
  std::vector<std::string> written_{};
  std::optional<RunTotals> totals_{};  // once the run finished
};
