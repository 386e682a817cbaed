#include "commands/build_matrix.hpp"

#include <fmt/format.h>

#include <exception>
#include <new>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "io/replacement_file.hpp"
#include "matrices/toll_matrices.hpp"
#include "matrices/toll_rebuild.hpp"
#include "parallel/background_worker.hpp"
#include "stations/unmatched_stations.hpp"

namespace {

// The diagnostic of checks that ran out of memory in `toll_file`, or none.
std::optional<std::string> out_of_memory_error(const RebuildEnd& end, const TollFile& toll_file,
                                               const std::string& output) {
  if (end.out_of_memory == OutOfMemory::InCheck) {
    const Toll& toll = toll_file.tolls[end.toll];
    // Each matrix takes 8 bytes per pair of sections: 3.2 GB for a toll of 20,000 sections.
    return fmt::format("out of memory while building the matrices of toll {} ({} sections)",
                       toll.toll_id, toll.sections.size());
  }
  if (end.out_of_memory == OutOfMemory::InText) {
    return fmt::format("out of memory while writing {}", output);
  }
  return std::nullopt;
}

// Hands `report` every cell of the rebuilt matrices of the few tolls it draws, built again.
void hand_over_cells(const CommandContext& context, const TollFile& toll_file, int year) {
  const PriceTable& prices = context.prices.table;
  for (const std::size_t index : context.report.tolls_wanting_cells()) {
    const TollStations stations =
        find_stations(prices, context.prices.normalizer, toll_file.tolls.at(index).sections);
    const RebuiltMatrix car =
        compute_matrix(prices, stations, VehicleType::Car, year, CellListing::EveryCell);
    const RebuiltMatrix motorcycle =
        compute_matrix(prices, stations, VehicleType::Motorcycle, year, CellListing::EveryCell);
    context.report.toll_cells(index, car.findings.cells, motorcycle.findings.cells);
  }
}

// Rebuilds the tolls of `toll_file` and writes them to `output`, when there is one, as they are
// checked, handing each toll's findings to the report in toll order and adding them to
// `totals`.
RebuildEnd rebuild_and_write_tolls(const CommandContext& context, TollFile& toll_file,
                                   std::optional<ReplacementFile>& output, RunTotals& totals) {
  const int year = context.run.year.value();
  const JobCount jobs = context.jobs;
  const LoadedPrices& prices = context.prices;
  Report& report = context.report;
  // Finding the unmatched stations costs the suggestions: only for reports that show them or a
  // run that fails on them.
  std::optional<UnmatchedStationFinder> finder;
  if (report.wants_unmatched() || context.run.fail_on.unmatched) {
    finder.emplace(prices.table);
  }
  const RebuildEnd end = rebuild_tolls(
      toll_file,
      [&](Toll& toll) {
        std::vector<std::optional<NameId>> station_ids;
        RebuiltToll checked{
            .outcome = rebuild_toll(prices.table, prices.normalizer, toll, year, station_ids)};
        TollFindings& outcome = checked.outcome;
        // The suggestions cost most of the finding: they are found here, side by side.
        if (finder) {
          outcome.unmatched = finder->find(toll.sections, outcome.stations, station_ids);
        }
        // Rendered side by side with the other tolls; only where its stations are first found
        // unmatched is left to mark, which the text of build-matrix does not show.
        if (jobs.threads > 1) {
          report.prepare_toll(outcome, checked.prepared);
        }
        return checked;
      },
      [&](const Toll&, RebuiltToll& checked) {
        TollFindings& outcome = checked.outcome;
        // Where a station is first found unmatched is marked in toll order.
        if (finder) {
          finder->mark_first_appearances(outcome.unmatched);
        }
        report.prepared_toll_checked(outcome, checked.prepared);
        add_to_totals(outcome, totals);
      },
      [&](std::string_view text) {
        if (output) {
          output->write(text);
        }
      },
      jobs);
  totals.unmatched_stations = finder ? finder->distinct_count() : 0;
  return end;
}

// The counts of `totals` that --fail-on weighs.
FindingCounts counts_of(const RunTotals& totals) {
  FindingCounts counts;
  for (const VehicleTotals& sums : totals.vehicles) {
    counts.missing += sums.missing;
    counts.obsolete += sums.obsolete;
  }
  counts.unmatched = totals.unmatched_stations;
  return counts;
}

}  // namespace

CommandResult run_build_matrix(const CommandContext& context) {
  const RunOptions& run = context.run;
  const std::string& toll_file_path = run.toll_file.value();
  const std::string& output_path = run.output.value();

  CommandResult result;
  std::optional<TollFile> taken;
  try {
    taken = take_toll_file(context, result);
  } catch (const std::bad_alloc&) {
    result.fatal_error = fmt::format("out of memory while reading {}", toll_file_path);
    return result;
  }
  if (!taken) {
    return result;
  }
  TollFile& toll_file = *taken;

  RunTotals& totals = result.totals;
  totals.tolls = toll_file.tolls.size();
  // The output is written as the tolls are checked, so that the disk is busy from the start:
  // for a large toll file it takes longer than the checks.
  std::optional<ReplacementFile> output;
  auto created = ReplacementFile::create(output_path);
  if (auto* file = std::get_if<ReplacementFile>(&created)) {
    output.emplace(std::move(*file));
  } else {
    result.fatal_error =
        fmt::format("{}: Unable to write file: {}", output_path, std::get<std::string>(created));
  }
  const RebuildEnd end = rebuild_and_write_tolls(context, toll_file, output, totals);
  // The temporary file goes with `output`, before the run ends.
  if (auto error = out_of_memory_error(end, toll_file, output_path)) {
    result.fatal_error = std::move(error);
    return result;
  }
  if (result.fatal_error) {
    return result;
  }
  hand_over_cells(context, toll_file, run.year.value());
  // The records are freed on a thread of their own while the output is put on disk.
  std::optional<BackgroundWorker<std::vector<Toll>>> freeing;
  if (context.jobs.threads > 1) {
    try {
      freeing.emplace([](std::vector<Toll>& records) { std::vector<Toll>().swap(records); }, 1);
      freeing->push(std::move(toll_file.tolls), 1);
    } catch (const std::exception&) {
      // No thread: they are freed here instead.
      std::vector<Toll>().swap(toll_file.tolls);
    }
  }
  if (const auto error = output->commit()) {
    result.fatal_error = fmt::format("{}: Unable to write file: {}", output_path, *error);
    return result;
  }
  context.report.output_written(output_path);
  result.counts = counts_of(totals);
  return result;
}
