#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/text_buffer.hpp"
#include "report/report.hpp"

// The line that tells of `warning`, without its line end: "Directory {path} not found", "Invalid
// alias line {line}", "Invalid line length for {entry}", "Invalid price for {entry} -> {exit}" or
// "Error reading file {path}: {reason}". The text report prints all but the last; the JSON report
// and the HTML view quote them.
[[nodiscard]] std::string loader_warning_text(const LoaderWarning& warning);

// What the audit says of `error`: "Invalid line {line} for {vehicle}", "Invalid line length" or
// "Invalid price for {entry} -> {exit}".
[[nodiscard]] std::string price_error_message(const PriceLoadError& error);

// Whether the text has a line for each obsolete, missing or invalid price.
enum class PriceLines : std::uint8_t { Shown, Omitted };

// The report as the lines the program prints on standard output, each finding's lines as soon
// as it is handed over. With `PriceLines::Omitted` the lines "Price is obsolete ...", "Unknown
// price for ..." and "Invalid price for ..." are left out; every other line, the counts
// included, stays. The reason the alias list cannot be read or a toll file cannot be loaded also
// goes to standard error.
//
// For check-stations, the toll file's lines are "Checking stations of {path}", a line for the
// first appearance of each unmatched station, its suggestions worded by `suggestion_phrase`,
// and when the run finishes, the counts and the alias lines of the stations whose best
// suggestion is clearly ahead (none for a name with a comma, which the alias list cannot hold).
class TextReport final : public Report {
 public:
  // A report written to `out`: standard output, or standard error when an output takes standard
  // output.
  explicit TextReport(PriceLines price_lines = PriceLines::Shown, std::FILE* out = stdout);

  void run_started(const RunStarted& run) override;
  void alias_list_unreadable(std::string_view path, std::string_view reason) override;
  void loader_started(const LoaderStarted& loader) override;
  void price_file_announced(const PriceFileAnnounced& file) override;
  void loader_warning(const LoaderWarning& warning) override;
  void prices_loaded(const PricesLoaded& prices) override;
  void toll_file_opened(std::string_view path) override;
  void toll_file_read(std::string_view path, std::size_t tolls) override;
  void toll_file_failed(std::string_view path, std::string_view reason) override;
  void toll_checked(const TollFindings& toll) override;
  // Renders the lines of a toll of build-matrix ahead, unless it has very many.
  void prepare_toll(const TollFindings& toll, PreparedToll& prepared) const override;
  void prepared_toll_checked(const TollFindings& toll, PreparedToll& prepared) override;
  void output_written(std::string_view path) override;
  // "Getting prices for {entry}", then "{exit} {hundredths}" for each price; on standard error,
  // the normal form to ask for when the name as asked has none but that form has.
  void prices_listed(const PricesFromStation& listed) override;
  void run_finished(const RunTotals& totals) override;

 private:
  // Hands the text gathered so far to the stream.
  void flush();
  // Writes "trel-toll-tool: {reason}" to standard error, after the text written so far.
  void put_reason(std::string_view reason);
  // Appends the lines of a toll of build-matrix to `out`.
  void append_toll_lines(const TollFindings& toll, TextBuffer& out) const;
  void append_price_lines(const VehicleFindings& outcome, const std::vector<std::string>& stations,
                          TextBuffer& out) const;
  void append_unmatched_lines(const TollFindings& toll);

  PriceLines price_lines_;
  std::FILE* out_;
  // Lines are gathered and written in large pieces, their formats compiled: a toll can miss
  // many thousands of prices, and formatting each line straight to the stream costs more than
  // the lookups.
  TextBuffer text_;
  Command command_ = Command::CheckPrices;
  std::size_t kept_ = 0;
  std::string alias_lines_;  // check-stations: "{normal form},{suggestion}\n" each
};
