#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/findings.hpp"

// What reports rendered of a toll's findings ahead of being handed them (`Report::prepare_toll`):
// a report's text, and for a fanout the part of each of its reports, in their order.
struct PreparedToll {
  std::optional<std::string> text{};
  std::vector<PreparedToll> parts{};
};

// Receives the findings of a run in the order in which they are found. Each rendering is one
// implementation; every function does nothing unless overridden. A record handed to a function
// is valid only during the call: a rendering keeps what it needs.
class Report {
 public:
  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  virtual ~Report() = default;

  // The tolls, by their place in the toll file, of whose rebuilt matrices the report wants every
  // cell: asked once every toll has been checked, before `output_written`. Listing the cells of
  // every toll as it is checked would cost a fair part of a run.
  [[nodiscard]] virtual std::vector<std::size_t> tolls_wanting_cells() const { return {}; }
  // Every cell of the rebuilt Car and Motorcycle matrices (row by row, n by n) of the toll at
  // `index` in the toll file, one of those asked for.
  virtual void toll_cells(std::size_t /*index*/, const std::vector<CellFinding>& /*car*/,
                          const std::vector<CellFinding>& /*motorcycle*/) {}
  // Whether build-matrix should find each toll's unmatched stations and their suggestions
  // (`TollFindings::unmatched`); check-stations always does.
  [[nodiscard]] virtual bool wants_unmatched() const { return false; }

  virtual void run_started(const RunStarted&) {}
  // The alias list at `path` cannot be read, for `reason` (one line naming the directory or the
  // file): the run ends here, with no further finding.
  virtual void alias_list_unreadable(std::string_view /*path*/, std::string_view /*reason*/) {}
  virtual void loader_started(const LoaderStarted&) {}
  virtual void price_file_announced(const PriceFileAnnounced&) {}
  virtual void price_file_loaded(const PriceFileLoaded&) {}
  virtual void loader_warning(const LoaderWarning&) {}
  virtual void prices_loaded(const PricesLoaded&) {}
  // The toll file at `path` is about to be read.
  virtual void toll_file_opened(std::string_view /*path*/) {}
  // The toll file at `path` holds `tolls` tolls.
  virtual void toll_file_read(std::string_view /*path*/, std::size_t /*tolls*/) {}
  // The toll file at `path` cannot be loaded, for `reason` (one line naming the file): the run
  // ends here, with no further finding.
  virtual void toll_file_failed(std::string_view /*path*/, std::string_view /*reason*/) {}
  virtual void toll_checked(const TollFindings&) {}
  // Renders into `prepared` what `toll_checked` will make of `toll`, so that tolls are rendered
  // side by side: called on any thread, for several tolls at once and at once with the other
  // functions, so it reads only what stays the same once the tolls are checked. Only the marks
  // of where unmatched stations first appear (`UnmatchedStation::first_appearance`) may still
  // change before the toll is handed over. By default nothing is rendered ahead.
  virtual void prepare_toll(const TollFindings& /*toll*/, PreparedToll& /*prepared*/) const {}
  // `toll_checked` for a toll whose rendering `prepare_toll` made ahead, which the report may
  // take. By default the same as `toll_checked(toll)`.
  virtual void prepared_toll_checked(const TollFindings& toll, PreparedToll& /*prepared*/) {
    toll_checked(toll);
  }
  // The rebuilt toll file has been written to `path`.
  virtual void output_written(std::string_view /*path*/) {}
  // get-prices: the prices from the station asked about.
  virtual void prices_listed(const PricesFromStation&) {}
  virtual void run_finished(const RunTotals&) {}
};

// Hands every finding to each of several reports, in the order they were added.
class ReportFanout final : public Report {
 public:
  void add(Report& report) { reports_.push_back(&report); }

  // Those that any of the reports wants, each once, in file order.
  [[nodiscard]] std::vector<std::size_t> tolls_wanting_cells() const override {
    std::vector<std::size_t> tolls;
    for (const Report* report : reports_) {
      const std::vector<std::size_t> wanted = report->tolls_wanting_cells();
      tolls.insert(tolls.end(), wanted.begin(), wanted.end());
    }
    std::sort(tolls.begin(), tolls.end());
    tolls.erase(std::unique(tolls.begin(), tolls.end()), tolls.end());
    return tolls;
  }
  // To every report: one that did not ask for the toll's cells leaves them.
  void toll_cells(std::size_t index, const std::vector<CellFinding>& car,
                  const std::vector<CellFinding>& motorcycle) override {
    each([&](Report& r) { r.toll_cells(index, car, motorcycle); });
  }
  [[nodiscard]] bool wants_unmatched() const override {
    for (const Report* report : reports_) {
      if (report->wants_unmatched()) {
        return true;
      }
    }
    return false;
  }
  void run_started(const RunStarted& f) override {
    each([&](Report& r) { r.run_started(f); });
  }
  void alias_list_unreadable(std::string_view path, std::string_view reason) override {
    each([&](Report& r) { r.alias_list_unreadable(path, reason); });
  }
  void loader_started(const LoaderStarted& f) override {
    each([&](Report& r) { r.loader_started(f); });
  }
  void price_file_announced(const PriceFileAnnounced& f) override {
    each([&](Report& r) { r.price_file_announced(f); });
  }
  void price_file_loaded(const PriceFileLoaded& f) override {
    each([&](Report& r) { r.price_file_loaded(f); });
  }
  void loader_warning(const LoaderWarning& f) override {
    each([&](Report& r) { r.loader_warning(f); });
  }
  void prices_loaded(const PricesLoaded& f) override {
    each([&](Report& r) { r.prices_loaded(f); });
  }
  void toll_file_opened(std::string_view path) override {
    each([&](Report& r) { r.toll_file_opened(path); });
  }
  void toll_file_read(std::string_view path, std::size_t tolls) override {
    each([&](Report& r) { r.toll_file_read(path, tolls); });
  }
  void toll_file_failed(std::string_view path, std::string_view reason) override {
    each([&](Report& r) { r.toll_file_failed(path, reason); });
  }
  void toll_checked(const TollFindings& f) override {
    each([&](Report& r) { r.toll_checked(f); });
  }
  void prepare_toll(const TollFindings& f, PreparedToll& prepared) const override {
    prepared.parts.resize(reports_.size());
    for (std::size_t i = 0; i < reports_.size(); ++i) {
      reports_[i]->prepare_toll(f, prepared.parts[i]);
    }
  }
  void prepared_toll_checked(const TollFindings& f, PreparedToll& prepared) override {
    for (std::size_t i = 0; i < reports_.size(); ++i) {
      if (i < prepared.parts.size()) {
        reports_[i]->prepared_toll_checked(f, prepared.parts[i]);
      } else {
        reports_[i]->toll_checked(f);
      }
    }
  }
  void output_written(std::string_view path) override {
    each([&](Report& r) { r.output_written(path); });
  }
  void prices_listed(const PricesFromStation& f) override {
    each([&](Report& r) { r.prices_listed(f); });
  }
  void run_finished(const RunTotals& f) override {
    each([&](Report& r) { r.run_finished(f); });
  }

 private:
  template <typename Call>
  void each(Call call) {
    for (Report* report : reports_) {
      call(*report);
    }
  }
  std::vector<Report*> reports_;
};
