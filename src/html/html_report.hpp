#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/page_content.hpp"
#include "report/report.hpp"

struct HtmlReportState;

// The HTML view of a run: one self-contained page (no script, nothing fetched) with the run's
// facts, the price files, every toll in a table with the most problems first, and the Car and
// Motorcycle matrices of the tolls with problems as heat maps. It keeps a compact summary of
// each toll, and of the tolls it will draw the stations and changed cells, then asks for their
// cells once every toll is checked (`tolls_wanting_cells`). The page is written when the run
// finishes, in pieces, to a temporary file beside `path`; `commit` puts it in place of `path`.
// A page that is not committed is removed, and an earlier file at `path` stays.
class HtmlReport final : public Report {
 public:
  explicit HtmlReport(std::string path, HtmlLimits limits = {});
  ~HtmlReport() override;

  // The tolls that the page draws.
  [[nodiscard]] std::vector<std::size_t> tolls_wanting_cells() const override;
  void toll_cells(std::size_t index, const std::vector<CellFinding>& car,
                  const std::vector<CellFinding>& motorcycle) override;
  [[nodiscard]] bool wants_unmatched() const override { return true; }

  void run_started(const RunStarted& run) override;
  void price_file_announced(const PriceFileAnnounced& file) override;
  void price_file_loaded(const PriceFileLoaded& file) override;
  void loader_warning(const LoaderWarning& warning) override;
  void prices_loaded(const PricesLoaded& prices) override;
  void toll_file_read(std::string_view path, std::size_t tolls) override;
  void toll_checked(const TollFindings& toll) override;
  void output_written(std::string_view path) override;
  void run_finished(const RunTotals& totals) override;

  // Renames the page, complete after `run_finished`, over `path`. Returns the diagnostic of a
  // failure ("{path}: Unable to write file: {reason}"), having removed the temporary file.
  [[nodiscard]] std::optional<std::string> commit();

 private:
  std::string path_;
  std::unique_ptr<HtmlReportState> state_;
};
