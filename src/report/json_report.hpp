#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/json_text.hpp"
#include "io/replacement_file.hpp"
#include "parallel/background_worker.hpp"
#include "report/report.hpp"

// The report as one JSON object (report_version 1, doc/report.schema.json): the run, the price
// files with what they stored, the loaders' warnings and errors, and for build-matrix and
// check-stations each toll's counts, obsolete, missing and changed prices (build-matrix) and
// unmatched stations with their suggestions, then the totals. Two-space indented,
// keys in a fixed order; an object of plain values stands on one line.
//
// The text goes to a temporary file beside `path` as it is produced, never held whole. The
// file is created once the prices are loaded, so that a fatal error while loading leaves
// nothing behind; a failure to create it is fatal. `commit` puts the finished report in place
// of `path`; a report that is not committed is removed, and an earlier file at `path` stays.
//
// A run of more than one thread (RunOptions::jobs) has the tolls written on a thread of their
// own, so that the thread that hands them over can go on: a large toll file has millions of
// obsolete and missing prices, which take longer to write than to find. Their text is rendered
// side by side by `prepare_toll` where the run asks for it, or else on that thread from copies
// of their outcomes.
class JsonReport final : public Report {
 public:
  explicit JsonReport(std::string path);

  [[nodiscard]] bool wants_unmatched() const override { return true; }

  void run_started(const RunStarted& run) override;
  void price_file_announced(const PriceFileAnnounced& file) override;
  void price_file_loaded(const PriceFileLoaded& file) override;
  void loader_warning(const LoaderWarning& warning) override;
  void prices_loaded(const PricesLoaded& prices) override;
  void toll_file_read(std::string_view path, std::size_t tolls) override;
  void toll_checked(const TollFindings& toll) override;
  void prepare_toll(const TollFindings& toll, PreparedToll& prepared) const override;
  void prepared_toll_checked(const TollFindings& toll, PreparedToll& prepared) override;
  void run_finished(const RunTotals& totals) override;

  // Renames the report, complete after `run_finished`, over `path`. Returns the diagnostic of
  // a failure ("{path}: Unable to write file: {reason}"), having removed the temporary file.
  [[nodiscard]] std::optional<std::string> commit();

 private:
  // A toll waiting for the thread that writes the tolls: its text, or its outcome when its
  // text was not rendered ahead.
  struct WaitingToll {
    std::optional<std::string> text{};
    TollFindings outcome{};
  };

  void write_head(const PricesLoaded& prices);
  void write_toll(const TollFindings& toll);
  void write_toll_text(std::string_view text);
  void hand_to_writer(WaitingToll toll, std::size_t weight);

  std::string path_;
  RunOptions run_;
  std::string command_name_;
  std::optional<ReplacementFile> file_;
  TextBuffer text_;
  // What the loaders find comes before the file exists, the files and the warnings mixed; each
  // list is gathered apart and written once the prices are loaded.
  TextBuffer files_{std::size_t{4096}};
  TextBuffer warnings_{std::size_t{4096}};
  std::size_t file_count_ = 0;
  std::size_t warning_count_ = 0;
  std::optional<PriceFileAnnounced> announced_;  // the file being read
  std::size_t toll_count_ = 0;
  bool finished_ = false;
  // Writes the tolls in a run of several threads; last, so that it ends before what it uses.
  std::optional<BackgroundWorker<WaitingToll>> toll_writer_;
};
