/*
 * Turns a toll's section names and the loaded prices into square price matrices and tallies what
 * the lookups found. Station names are normalized and resolved to table ids once per toll, and
 * those two parallel lists then serve the matrix of each vehicle class. Each new matrix is
 * compared with the toll's earlier one before the whole matrix list is swapped out, so the old
 * prices must be taken first. The counts gathered per toll are finally summed into the run's
 * totals.
 */
#include "matrices/toll_matrices.hpp"

#include <string_view>
#include <utility>

namespace {

constexpr std::string_view rebuild_rule = "entry_exit_price";

std::vector<std::string> vehicle_limits(VehicleType vehicle) {
  if (vehicle == VehicleType::Motorcycle) {
    return {"MOTORCYCLE"};
  }
  return {"PRIVATE", "TAXI", "EV"};
}

// Takes the prices of the toll's first matrix named after `vehicle` ("Car", "Motorcycle") when
// they are `size` by `size`: the matrix is about to be replaced.
std::optional<std::vector<std::vector<double>>> take_previous(Toll& toll, VehicleType vehicle,
                                                              std::size_t size) {
  for (Matrix& matrix : toll.entry_exit_matrix) {
    if (matrix.friendly_name != vehicle_text(vehicle)) {
      continue;
    }
    // Only the first matrix of that name is considered: a wrong size ends the search, even if a
    // later one would fit.
    if (matrix.matrix_prices.size() != size) {
      return std::nullopt;
    }
    // Each row's length is checked too, because `changed_cells` indexes the previous prices by the
    // rebuilt positions without bounds checks.
    for (const std::vector<double>& row : matrix.matrix_prices) {
      if (row.size() != size) {
        return std::nullopt;
      }
    }
    // Moving leaves the toll's own matrix without prices, which is harmless only because
    // `rebuild_toll` then replaces the list.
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
      // The comparison is exact, with no tolerance. A pair whose price is no longer known counts
      // as changed as well: 3.2 before and 0 now gives an entry with a new price of 0.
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

}  // namespace

TollStations find_stations(const PriceTable& prices, const NameNormalizer& normalizer,
                           const std::vector<Section>& sections) {
  TollStations stations;
  stations.names.reserve(sections.size());
  stations.ids.reserve(sections.size());
  for (const Section& section : sections) {
    stations.names.push_back(normalizer.normalize(section.section_id));
    // One id is pushed per section, empty when the table lacks the name, so `names` and `ids`
    // share their indexes.
    stations.ids.push_back(prices.find_name(stations.names.back()));
  }
  return stations;
}

RebuiltMatrix compute_matrix(const PriceTable& prices, const TollStations& stations,
                             VehicleType vehicle, int year, CellListing cells) {
  const std::vector<std::string>& names = stations.names;
  const std::vector<std::optional<NameId>>& ids = stations.ids;
  const std::size_t size = names.size();
  RebuiltMatrix outcome{.findings = make_vehicle_findings(vehicle)};
  outcome.matrix.friendly_name = std::string(vehicle_text(vehicle));
  outcome.matrix.limit_to_vehicles = vehicle_limits(vehicle);
  outcome.matrix.matrix_prices.reserve(size);
  VehicleFindings& findings = outcome.findings;
  const bool every_cell = cells == CellListing::EveryCell;
  if (every_cell) {
    findings.cells.reserve(size * size);
  }
  for (std::size_t row = 0; row < size; ++row) {
    // Cells start at 0, and the same-station and missing branches below rely on that when they
    // skip ahead without storing a price.
    std::vector<double> row_prices(size, 0.0);
    // The row's lookups hit memory all over the table: start them all before waiting for any.
    if (ids[row]) {
      for (const std::optional<NameId>& exit : ids) {
        if (exit) {
          prices.prefetch(*ids[row], *exit, vehicle);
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
      // Stays null when either station has no id, so an unknown station and a pair without a price
      // are both reported as missing.
      const StoredPrice* stored = nullptr;
      if (ids[row] && ids[column]) {
        stored = prices.find(*ids[row], *ids[column], vehicle);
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
      // The matrix holds the stored price divided by 100, so 1250 becomes 12.5, while the findings
      // below keep the undivided 1250.
      row_prices[column] = stored->price / 100.0;
      ++findings.found;
      const std::string_view source = prices.name(stored->source);
      // A price from `year` itself is still current: with 2024, one from 2023 is obsolete and one
      // from 2024 is not. Obsolete prices remain in the matrix and in `found`, so `found` plus
      // `missing` is the number of pairs with different names.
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
      // Every path through the loop adds exactly one cell, which puts the finding for a pair at
      // index row * size + column.
      if (every_cell) {
        findings.cells.push_back(
            CellFinding{.kind = obsolete ? CellFinding::Kind::Obsolete : CellFinding::Kind::Current,
                        .price = stored->price,
                        .year = stored->year,
                        .source = source});
      }
    }
    outcome.matrix.matrix_prices.push_back(std::move(row_prices));
  }
  return outcome;
}

bool is_rebuilt(const Toll& toll) {
  return toll.rules.size() == 1 || (toll.rules.size() > 1 && toll.rules.front() == rebuild_rule);
}

TollFindings rebuild_toll(const PriceTable& prices, const NameNormalizer& normalizer, Toll& toll,
                          int year, std::vector<std::optional<NameId>>& station_ids) {
  TollFindings outcome;
  outcome.toll_id = toll.toll_id;
  outcome.rules = toll.rules.size();
  outcome.rebuilt = is_rebuilt(toll);
  // Done for skipped tolls too, since their station names and ids are handed back as well.
  TollStations stations = find_stations(prices, normalizer, toll.sections);
  if (outcome.rebuilt) {
    std::vector<Matrix> rebuilt;
    for (const VehicleType vehicle : vehicle_types) {
      RebuiltMatrix matrix = compute_matrix(prices, stations, vehicle, year);
      VehicleFindings& findings = outcome.vehicles[static_cast<int>(vehicle)];
      findings = std::move(matrix.findings);
      findings.previous = take_previous(toll, vehicle, stations.names.size());
      if (findings.previous) {
        findings.changed = changed_cells(*findings.previous, matrix.matrix.matrix_prices);
      }
      rebuilt.push_back(std::move(matrix.matrix));
    }
    // Replaces the whole list, so earlier matrices under other names are dropped too.
    toll.entry_exit_matrix = std::move(rebuilt);
  }
  outcome.stations = std::move(stations.names);
  station_ids = std::move(stations.ids);
  return outcome;
}

void add_to_totals(const TollFindings& toll, RunTotals& totals) {
  // Counted before the early return, so a skipped toll with unmatched stations is included.
  // `rebuild_toll` leaves `unmatched` alone; it has to be filled before this call.
  totals.tolls_with_unmatched += toll.unmatched.empty() ? 0U : 1U;
  if (!toll.rebuilt) {
    ++totals.skipped;
    return;
  }
  ++totals.rebuilt;
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleFindings& outcome = toll.vehicles[v];
    VehicleTotals& sums = totals.vehicles[v];
    sums.found += outcome.found;
    sums.obsolete += outcome.obsolete;
    sums.missing += outcome.missing;
    sums.changed += outcome.changed.size();
  }
}
