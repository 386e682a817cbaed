/*
 * Runs one command from start to end: run_command loads the prices into a PriceService, then stops
 * there, lists the prices from one station, rebuilds the matrices of a toll file or looks for
 * stations without prices. Sections become normal forms and table ids, which compute_matrix looks
 * up. Names, ids and matrices keep the order of the sections, so an index means the same section
 * in each of them. The price table and the normalizer are filled in load and only read afterwards.
 * A failed build comes back as a status or an error text, which run_command turns into the outcome
 * of the run.
 */
#include "price_service.hpp"

#include <fmt/core.h>
#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "io/exit_status.hpp"
#include "io/printable_text.hpp"
#include "io/replacement_file.hpp"
#include "price_grid/price_loading.hpp"
#include "stations/unmatched_stations.hpp"
#include "thread_heap.hpp"
#include "toll_check_pipeline.hpp"

namespace {

constexpr std::string_view rebuild_rule = "entry_exit_price";

// The vehicles a rebuilt matrix is limited to: one car matrix serves three kinds, a motorcycle
// matrix a single one.
std::vector<std::string> vehicle_limits(VehicleType vehicle) {
  if (vehicle == VehicleType::Motorcycle) {
    return {"MOTORCYCLE"};
  }
  return {"PRIVATE", "TAXI", "EV"};
}

// Whether the toll's matrices are rebuilt: a single rule always, several when the first is
// the entry/exit price rule, none never.
bool is_rebuilt(const Toll& toll) {
  // With several rules their order matters: the price rule in second place leaves the toll as it
  // is. A single rule is not compared with anything.
  return toll.rules.size() == 1 || (toll.rules.size() > 1 && toll.rules.front() == rebuild_rule);
}

// Takes the prices of the toll's first matrix named after `vehicle` ("Car", "Motorcycle") when
// they are `size` by `size`: the matrix is about to be replaced.
std::optional<std::vector<std::vector<double>>> take_previous(Toll& toll, VehicleType vehicle,
                                                              std::size_t size) {
  for (Matrix& matrix : toll.entry_exit_matrix) {
    if (matrix.friendly_name != vehicle_text(vehicle)) {
      continue;
    }
    // The first matrix of that name decides: when its size is wrong the search ends, even if a
    // later one of the same name would fit. The length of each row is checked too, because
    // changed_cells indexes the old prices by the positions of the new ones without testing
    // bounds.
    if (matrix.matrix_prices.size() != size) {
      return std::nullopt;
    }
    for (const std::vector<double>& row : matrix.matrix_prices) {
      if (row.size() != size) {
        return std::nullopt;
      }
    }
    // The matrix left in the toll loses its prices here, which does no harm because check_toll
    // then replaces the whole list.
    return std::move(matrix.matrix_prices);
  }
  return std::nullopt;
}

// The cells of `rebuilt` that differ, as numbers, from the same cells of `previous`.
std::vector<ChangedPrice> changed_cells(const std::vector<std::vector<double>>& previous,
                                        const std::vector<std::vector<double>>& rebuilt) {
  std::vector<ChangedPrice> changed;
  for (std::size_t row = 0; row < rebuilt.size(); ++row) {
    for (std::size_t column = 0; column < rebuilt[row].size(); ++column) {
      // The comparison is exact, without a tolerance. A rebuilt price is a number of hundredths
      // divided by 100.0, so 1205 becomes the double nearest to 12.05, which is also what reading
      // the text 12.05 with correct rounding gives.
      if (previous[row][column] != rebuilt[row][column]) {
        changed.push_back(ChangedPrice{.entry = static_cast<std::uint32_t>(row),
                                       .exit = static_cast<std::uint32_t>(column),
                                       .old_price = previous[row][column],
                                       .new_price = rebuilt[row][column]});
      }
    }
  }
  return changed;
}

// Adds one toll to the totals of the run. A toll that is not rebuilt still counts if it has
// unmatched stations, but then goes to skipped and adds nothing per vehicle class.
void add_to_totals(const TollOutcome& toll, RunTotals& totals) {
  totals.tolls_with_unmatched += toll.unmatched.empty() ? 0 : 1;
  if (!toll.rebuilt) {
    ++totals.skipped;
    return;
  }
  ++totals.rebuilt;
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleOutcome& outcome = toll.vehicles[v];
    // The index is the value of the VehicleType, which is how check_toll fills the vehicles of an
    // outcome; both arrays must keep that order.
    VehicleTotals& sums = totals.vehicles[v];
    sums.found += outcome.found;
    sums.obsolete += outcome.obsolete;
    sums.missing += outcome.missing;
    sums.changed += outcome.changed.size();
  }
}

}  // namespace

PriceService::PriceService(PriceTable prices, NameNormalizer normalizer, std::size_t loader_errors)
    : prices_(std::move(prices)),
      normalizer_(std::move(normalizer)),
      loader_errors_(loader_errors) {}

// Gives nothing when the normalizer cannot be loaded. Problems in price files that loading steps
// over do not stop it; the service keeps their number.
std::optional<PriceService> PriceService::load(std::string_view price_directory, Report& report,
                                               JobCount jobs) {
  // The loaders normalize every station name, so the normalizer comes first.
  std::optional<NameNormalizer> normalizer;
  try {
    normalizer = NameNormalizer::load(price_directory, report);
  } catch (const std::bad_alloc&) {
    fatal("out of memory while reading {}", alias_list_path(price_directory));
  }
  if (!normalizer) {
    return std::nullopt;
  }
  PriceTable prices;
  const PriceLoaderAudit audit = load_prices(prices, *normalizer, price_directory, report, jobs);
  // This comes before the move below, which takes the content of the table away. The audit counts
  // stores and kept counts keys: a price of 2022 replaced by one of 2023 adds 2 to the first and 1
  // to the second.
  report.prices_loaded(PricesLoaded{.audit = audit, .kept = prices.size()});
  return PriceService(std::move(prices), std::move(*normalizer), audit.errors.size());
}

// Prints the prices from one station, cars before motorcycles and in the table's own order within
// a class. Prices are shown in hundredths, so 12.50 appears as 1250. The name is looked up as
// given, without the normalizer, and an unknown one leaves just the heading.
void PriceService::get_prices(std::string_view entry_name) const {
  fmt::print("Getting prices for {}\n", printable(entry_name));
  const auto entry = prices_.find_name(entry_name);
  if (!entry) {
    return;
  }
  prices_.for_each_from(*entry, [&](NameId, NameId exit, VehicleType, const StoredPrice& price) {
    fmt::print("{} {}\n", printable(prices_.name(exit)), price.price);
  });
}

// Gives one name and one id per section, in order and with repeats kept, because compute_matrix
// uses the position as row and column. An id is empty when the table has never seen the name.
TollStations PriceService::find_stations(const std::vector<Section>& sections) const {
  TollStations stations;
  stations.names.reserve(sections.size());
  stations.ids.reserve(sections.size());
  for (const Section& section : sections) {
    stations.names.push_back(normalizer_.normalize(section.section_id));
    stations.ids.push_back(prices_.find_name(stations.names.back()));
  }
  return stations;
}

// Builds the matrix of one vehicle class, with entries as rows and exits as columns, and collects
// the findings on the way. A pair without a price keeps 0.0. Neither the toll nor the table is
// changed, so build_matrix can call it again for the tolls that a report draws.
MatrixOutcome PriceService::compute_matrix(const TollStations& stations, VehicleType vehicle,
                                           int year, CellListing cells) const {
  const std::vector<std::string>& names = stations.names;
  const std::vector<std::optional<NameId>>& ids = stations.ids;
  const std::size_t size = names.size();
  MatrixOutcome outcome{.findings = make_vehicle_outcome(vehicle)};
  outcome.matrix.friendly_name = std::string(vehicle_text(vehicle));
  outcome.matrix.limit_to_vehicles = vehicle_limits(vehicle);
  outcome.matrix.matrix_prices.reserve(size);
  VehicleOutcome& findings = outcome.findings;
  const bool every_cell = cells == CellListing::EveryCell;
  if (every_cell) {
    // Each path through the column loop pushes one finding, so the one for a row and column lies
    // at row * size + column: with 3 sections, row 1 and column 2 give 5. A new path that leaves
    // the loop body early has to push one too.
    findings.cells.reserve(size * size);
  }
  for (std::size_t row = 0; row < size; ++row) {
    std::vector<double> prices(size, 0.0);
    // The row's lookups hit memory all over the table: start them all before waiting for any.
    if (ids[row]) {
      for (const std::optional<NameId>& exit : ids) {
        if (exit) {
          prices_.prefetch(*ids[row], *exit, vehicle);
        }
      }
    }
    for (std::size_t column = 0; column < size; ++column) {
      // Sections with the same station name cost nothing between them: nothing to report.
      if (names[column] == names[row]) {
        if (every_cell) {
          findings.cells.push_back(CellFinding{.kind = CellFinding::Kind::SameStation});
        }
        continue;
      }
      const StoredPrice* stored = nullptr;
      if (ids[row] && ids[column]) {
        stored = prices_.find(*ids[row], *ids[column], vehicle);
      }
      const auto entry = static_cast<std::uint32_t>(row);
      const auto exit = static_cast<std::uint32_t>(column);
      if (stored == nullptr) {
        findings.problems.push_back(
            PairFinding{.entry = entry, .exit = exit, .status = PairStatus::Missing});
        ++findings.missing;
        if (every_cell) {
          findings.cells.push_back(CellFinding{.kind = CellFinding::Kind::Missing});
        }
        continue;
      }
      prices[column] = stored->price / 100.0;
      ++findings.found;
      // A view of a text that the table owns and never moves, so it can be read for as long as the
      // table lives.
      const std::string_view source = prices_.name(stored->source);
      // An obsolete price still goes into the matrix and is counted in found as well. For the year
      // 2024, a price of 2023 is obsolete and one of 2024 is not.
      const bool obsolete = stored->year < year;
      if (obsolete) {
        findings.problems.push_back(PairFinding{.entry = entry,
                                                .exit = exit,
                                                .status = PairStatus::Obsolete,
                                                .price = stored->price,
                                                .year = stored->year,
                                                .source = source});
        ++findings.obsolete;
      }
      if (every_cell) {
        findings.cells.push_back(
            CellFinding{.kind = obsolete ? CellFinding::Kind::Obsolete : CellFinding::Kind::Current,
                        .price = stored->price,
                        .year = stored->year,
                        .source = source});
      }
    }
    outcome.matrix.matrix_prices.push_back(std::move(prices));
  }
  return outcome;
}

// Checks one toll and replaces its matrices when it is to be rebuilt. The stations are looked up
// in either case, because the caller searches for unmatched ones with station_ids even in a toll
// that is left alone.
TollOutcome PriceService::check_toll(Toll& toll, int year,
                                     std::vector<std::optional<NameId>>& station_ids) const {
  TollOutcome outcome;
  outcome.toll_id = toll.toll_id;
  outcome.rules = toll.rules.size();
  outcome.rebuilt = is_rebuilt(toll);
  TollStations stations = find_stations(toll.sections);
  if (outcome.rebuilt) {
    std::vector<Matrix> rebuilt;
    for (const VehicleType vehicle : vehicle_types) {
      MatrixOutcome matrix = compute_matrix(stations, vehicle, year);
      VehicleOutcome& findings = outcome.vehicles[static_cast<int>(vehicle)];
      findings = std::move(matrix.findings);
      // The old prices must be taken before entry_exit_matrix is assigned below. When there are
      // none of the right size, no cell is recorded as changed.
      findings.previous = take_previous(toll, vehicle, stations.names.size());
      if (findings.previous) {
        findings.changed = changed_cells(*findings.previous, matrix.matrix.matrix_prices);
      }
      rebuilt.push_back(std::move(matrix.matrix));
    }
    // The whole list is replaced, so matrices under other names go as well, and the car matrix
    // comes first.
    toll.entry_exit_matrix = std::move(rebuilt);
  }
  // Names and ids are moved out only now, as compute_matrix reads both for each vehicle class.
  outcome.stations = std::move(stations.names);
  station_ids = std::move(stations.ids);
  return outcome;
}

// Rebuilds the matrices of a toll file and writes the result to request.output. It fails in two
// ways: a toll file that cannot be used gives the status DataError, after its description went to
// the report, while lack of memory or a failed write sets fatal_error, which the caller has to
// pass on.
BuildOutcome PriceService::build_matrix(const BuildRequest& request, BackgroundTollFile& reading,
                                        Report& report) const {
  report.toll_file_opened(request.toll_file);
  BuildOutcome result;
  std::variant<TollFile, TollFileError> loaded;
  try {
    loaded = reading.take();
  } catch (const std::bad_alloc&) {
    result.fatal_error = fmt::format("out of memory while reading {}", request.toll_file);
    return result;
  }
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    report.toll_file_failed(request.toll_file, error->description);
    result.status = ExitStatus::DataError;
    return result;
  }
  TollFile& toll_file = std::get<TollFile>(loaded);
  report.toll_file_read(request.toll_file, toll_file.tolls.size());

  result.totals.tolls = toll_file.tolls.size();
  // The output is written as the tolls are checked, so that the disk is busy from the start:
  // for a large toll file it takes longer than the checks.
  std::optional<ReplacementFile> output;
  auto created = ReplacementFile::create(request.output);
  if (auto* file = std::get_if<ReplacementFile>(&created)) {
    output.emplace(std::move(*file));
  } else {
    // The run does not stop here: the tolls are still checked and reported, their text is dropped,
    // and this error is returned after the checks. Running out of memory on the way overwrites it.
    result.fatal_error =
        fmt::format("{}: Unable to write file: {}", request.output, std::get<std::string>(created));
  }
  // Finding the unmatched stations costs the suggestions: only for reports that show them or a
  // run that fails on them.
  std::optional<UnmatchedStationFinder> finder;
  if (report.wants_unmatched() || request.find_unmatched) {
    finder.emplace(prices_);
  }
  const ChecksEnd end = check_tolls(
      toll_file,
      [&](Toll& toll) {
        // Several tolls may be in this callback at once, so it keeps its results in checked and
        // leaves the totals to the next callback, which takes the tolls in order.
        std::vector<std::optional<NameId>> station_ids;
        CheckedToll checked{.outcome = check_toll(toll, request.year, station_ids)};
        TollOutcome& outcome = checked.outcome;
        // The suggestions cost most of the finding: they are found here, side by side.
        if (finder) {
          outcome.unmatched = finder->find(toll.sections, outcome.stations, station_ids);
        }
        // Rendered side by side with the other tolls; only where its stations are first found
        // unmatched is left to mark, which the text of build-matrix does not show.
        if (request.jobs.threads > 1) {
          report.prepare_toll(outcome, checked.prepared);
        }
        return checked;
      },
      [&](const Toll&, CheckedToll& checked) {
        TollOutcome& outcome = checked.outcome;
        // Where a station is first found unmatched is marked in toll order.
        if (finder) {
          finder->mark_first_appearances(outcome.unmatched);
        }
        report.toll_checked(outcome, checked.prepared);
        add_to_totals(outcome, result.totals);
      },
      [&](std::string_view text) {
        if (output) {
          output->write(text);
        }
      },
      request.jobs);
  result.totals.unmatched_stations = finder ? finder->distinct_count() : 0;
  // The temporary file goes with `output`, before the run ends.
  if (end.out_of_memory == OutOfMemory::InCheck) {
    const Toll& toll = toll_file.tolls[end.toll];
    // Each matrix takes 8 bytes per pair of sections: 3.2 GB for a toll of 20,000 sections.
    result.fatal_error =
        fmt::format("out of memory while building the matrices of toll {} ({} sections)",
                    toll.toll_id, toll.sections.size());
    return result;
  }
  if (end.out_of_memory == OutOfMemory::InText) {
    result.fatal_error = fmt::format("out of memory while writing {}", request.output);
    return result;
  }
  // What can be set here is the error of a failed create. Past this point output holds a file,
  // which the commit below relies on.
  if (result.fatal_error) {
    return result;
  }
  // The few tolls that a report draws have their matrices built again, listing every cell.
  for (const std::size_t index : report.tolls_wanting_cells()) {
    // This has to come before the records are moved away below. The checks replaced only matrices,
    // so the sections still give the same stations.
    const TollStations stations = find_stations(toll_file.tolls.at(index).sections);
    const MatrixOutcome car =
        compute_matrix(stations, VehicleType::Car, request.year, CellListing::EveryCell);
    const MatrixOutcome motorcycle =
        compute_matrix(stations, VehicleType::Motorcycle, request.year, CellListing::EveryCell);
    report.toll_cells(index, car.findings.cells, motorcycle.findings.cells);
  }
  // The records are freed on a thread of their own while the output is put on disk.
  std::jthread freeing;
  // From here on toll_file.tolls must not be used. A jthread joins when it is destroyed, so the
  // function returns only after the records are freed, but the commit runs in the meantime.
  if (request.jobs.threads > 1) {
    try {
      freeing = std::jthread([records = std::move(toll_file.tolls)] {});
    } catch (const std::exception&) {
      // No thread: they are freed here instead, with the lambda that holds them.
    }
  }
  if (const auto error = output->commit()) {
    result.fatal_error = fmt::format("{}: Unable to write file: {}", request.output, *error);
    return result;
  }
  report.output_written(request.output);
  return result;
}

// Looks for stations without prices and leaves the tolls as they are. Gives nothing when the toll
// file cannot be used, which the report has been told by then. The totals get no rebuilt, skipped
// or per-vehicle counts.
std::optional<RunTotals> PriceService::check_stations(const std::string& toll_file_path,
                                                      BackgroundTollFile& reading, JobCount jobs,
                                                      Report& report) const {
  report.toll_file_opened(toll_file_path);
  auto loaded = reading.take();
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    report.toll_file_failed(toll_file_path, error->description);
    return std::nullopt;
  }
  const TollFile& toll_file = std::get<TollFile>(loaded);
  report.toll_file_read(toll_file_path, toll_file.tolls.size());

  const std::vector<Toll>& tolls = toll_file.tolls;
  RunTotals totals;
  totals.tolls = tolls.size();
  // A map spells a station the same way in many tolls: each distinct spelling is brought to its
  // normal form once, then the suggestions for each distinct unmatched station are found, each
  // step on all the threads; the tolls are then handed on in file order.
  std::unordered_map<std::string_view, std::uint32_t> spelling_index;
  std::vector<std::string_view> spellings;
  std::vector<std::vector<std::uint32_t>> toll_spellings(tolls.size());
  for (std::size_t t = 0; t < tolls.size(); ++t) {
    for (const Section& section : tolls[t].sections) {
      // The size before the push is the index that a new spelling gets. Tolls with the stations A,
      // B and B, C give the spellings A, B, C and the index lists 0, 1 and 1, 2. The views point
      // into the toll file, which stays unchanged until the function returns.
      const auto [found, added] = spelling_index.try_emplace(
          section.section_id, static_cast<std::uint32_t>(spellings.size()));
      if (added) {
        spellings.push_back(section.section_id);
      }
      toll_spellings[t].push_back(found->second);
    }
  }
  TollStations normal_forms;
  // Sized beforehand, so that the threads below write to separate elements and nothing is
  // reallocated under them.
  normal_forms.names.resize(spellings.size());
  normal_forms.ids.resize(spellings.size());
  // The arena bounds how many threads the loop uses; a count of 0 is raised to 1.
  tbb::task_arena arena(static_cast<int>(std::max<std::uint32_t>(jobs.threads, 1)));
  arena.execute([&] {
    tbb::parallel_for(std::size_t{0}, spellings.size(), [&](std::size_t d) {
      normal_forms.names[d] = normalizer_.normalize(spellings[d]);
      normal_forms.ids[d] = prices_.find_name(normal_forms.names[d]);
    });
  });
  UnmatchedStationFinder finder(prices_);
  std::vector<std::string> unmatched;
  std::vector<bool> spelling_seen(spellings.size(), false);
  std::unordered_set<std::string_view> seen;
  for (const std::vector<std::uint32_t>& toll : toll_spellings) {
    for (const std::uint32_t d : toll) {
      // Different spellings can share a normal form, so seen lets each normal form through once.
      // The insert stands last and thus happens only for a spelling without a price. The list
      // keeps the order of first appearance in the file. The views in seen need normal_forms.names
      // to stay as it is.
      if (!spelling_seen[d] && !finder.is_priced(normal_forms.ids[d]) &&
          seen.insert(normal_forms.names[d]).second) {
        unmatched.push_back(normal_forms.names[d]);
      }
      spelling_seen[d] = true;
    }
  }
  finder.prepare(unmatched, jobs);

  // Both are reused from toll to toll, so the stations are copied into the outcome rather than
  // moved, and fields that the loop does not set keep their initial values.
  TollOutcome outcome;
  TollStations stations;
  for (std::size_t t = 0; t < tolls.size(); ++t) {
    stations.names.clear();
    stations.ids.clear();
    for (const std::uint32_t d : toll_spellings[t]) {
      stations.names.push_back(normal_forms.names[d]);
      stations.ids.push_back(normal_forms.ids[d]);
    }
    outcome.toll_id = tolls[t].toll_id;
    outcome.rules = tolls[t].rules.size();
    outcome.unmatched = finder.find(tolls[t].sections, stations.names, stations.ids);
    finder.mark_first_appearances(outcome.unmatched);
    outcome.stations = stations.names;
    report.toll_checked(outcome);
    totals.tolls_with_unmatched += outcome.unmatched.empty() ? 0 : 1;
  }
  totals.unmatched_stations = finder.distinct_count();
  return totals;
}

// Runs the command and sums up its result as a status and counts. The report hears run_finished
// only when the command got to its end, as each failure returns earlier. Options are read with
// value(), which throws when one is absent, so the caller must have made sure that those of the
// command are set.
RunOutcome run_command(const RunOptions& run, Report& report) {
  report.run_started(run);
  const JobCount jobs = run_job_count(run.jobs);
  keep_heap_small(jobs, HeapUse::FewLargeBlocks);
  // The toll file is read while the prices load.
  std::optional<BackgroundTollFile> toll_file;
  // These are the two commands whose cases below dereference toll_file; another command that reads
  // tolls has to be added here too.
  if (run.command == Command::BuildMatrix || run.command == Command::CheckStations) {
    expect_many_small_blocks(jobs);
    toll_file.emplace(run.toll_file.value(), jobs);
  }
  const std::optional<PriceService> service = PriceService::load(run.price_directory, report, jobs);
  if (!service) {
    return RunOutcome{.status = ExitStatus::DataError};
  }
  keep_heap_small(jobs, HeapUse::ManyBlocks);
  RunOutcome outcome;
  outcome.counts.loader_errors = service->loader_error_count();
  RunTotals totals;
  switch (run.command) {
    case Command::CheckPrices:
      // Loading has already reported on the price files, and the number of its errors is in the
      // outcome.
      break;
    case Command::GetPrices:
      service->get_prices(run.entry_name.value());
      break;
    case Command::BuildMatrix: {
      const BuildOutcome built =
          service->build_matrix(BuildRequest{.toll_file = run.toll_file.value(),
                                             .output = run.output.value(),
                                             .year = run.year.value(),
                                             .jobs = jobs,
                                             .find_unmatched = run.fail_on.unmatched},
                                *toll_file, report);
      // The status is looked at first: an unusable toll file has been reported and needs no
      // further message, whereas fatal_error carries its text on to the caller.
      if (built.status != ExitStatus::Success) {
        return RunOutcome{.status = built.status};
      }
      if (built.fatal_error) {
        return RunOutcome{.status = ExitStatus::Fatal, .fatal_error = built.fatal_error};
      }
      totals = built.totals;
      // Both vehicle classes are summed, so a pair that lacks a price for cars and for motorcycles
      // counts as 2 missing.
      for (const VehicleTotals& sums : totals.vehicles) {
        outcome.counts.missing += sums.missing;
        outcome.counts.obsolete += sums.obsolete;
      }
      outcome.counts.unmatched = totals.unmatched_stations;
      break;
    }
    case Command::CheckStations: {
      const std::optional<RunTotals> checked =
          service->check_stations(run.toll_file.value(), *toll_file, jobs, report);
      if (!checked) {
        return RunOutcome{.status = ExitStatus::DataError};
      }
      totals = *checked;
      // This command looks up no pairs, so missing and obsolete are left alone.
      outcome.counts.unmatched = totals.unmatched_stations;
      break;
    }
  }
  report.run_finished(totals);
  return outcome;
}
