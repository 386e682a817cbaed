#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.hpp"

// How much of a large run the HTML view draws, so that its page stays small enough to open.
struct HtmlLimits {
  // Tolls whose matrices are drawn, at most: those with the most problems first. Each has two
  // heat maps, Car and Motorcycle: 300 in a page at most.
  std::size_t heat_map_tolls = 150;
  // A toll file of at most this many tolls has every rebuilt toll drawn, not only those with a
  // problem.
  std::size_t small_toll_file = 200;
  // A matrix of more stations is drawn with tiny cells, without station labels.
  std::size_t labelled_stations = 150;
  // Cells of all the heat maps together, both vehicle classes counted: the tolls are taken in
  // rank order while their cells fit, a toll with more cells than this on its own being left
  // out. It bounds the memory that the kept cells take (8 bytes a cell) and the page's size.
  std::size_t drawn_cells = 2'000'000;
  // Bytes of page for the tolls whose cells have hover text of their own (about 100 bytes a
  // cell), in rank order; from the first toll that does not fit, matrices are drawn with small
  // cells and one hover text per row.
  std::size_t labelled_bytes = 28'000'000;
  // Loader messages and audit errors listed, each; the page says how many more there are.
  std::size_t listed_messages = 1000;
};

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
