/*
 * Keeps a ranked, bounded list of tolls while tolls are being checked, then fills in their cells.
 * `consider` stores stations, counts and previous prices but no cells; `indexes` says which tolls
 * need them, `take_cells` stores them, and `drop_tolls_without_cells` comes last. Cells name their
 * price file by a number that `source_id` hands out.
 */
#include "html/drawn_tolls.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

std::uint32_t DrawnTolls::source_id(std::string_view source) {
  // Compares address and length without reading the text, so a caller's text must stay in place,
  // unchanged, while cells are taken.
  if (source.data() == last_source_.data() && source.size() == last_source_.size()) {
    return last_source_id_;
  }
  auto found = source_ids_.find(std::string(source));
  if (found == source_ids_.end()) {
    // The id is the count before the name is appended, so `sources_[id]` is that name.
    found =
        source_ids_.emplace(std::string(source), static_cast<std::uint32_t>(sources_.size())).first;
    sources_.emplace_back(source);
  }
  last_source_ = source;
  last_source_id_ = found->second;
  return found->second;
}

void DrawnTolls::consider(const TollFindings& toll, const TollRow& row) {
  // Counted before any limit applies, so `qualifying` includes tolls that are not drawn.
  ++qualifying_;
  std::vector<DrawnToll>& drawn = drawn_;
  const std::size_t cells = 2 * toll.stations.size() * toll.stations.size();
  if (cells > limits_.drawn_cells) {
    return;
  }
  const auto position =
      static_cast<std::size_t>(std::find_if(drawn.begin(), drawn.end(),
                                            [&](const DrawnToll& other) {
                                              return ranks_before(row.problems, row.index, other);
                                            }) -
                               drawn.begin());
  std::size_t cells_before = 0;
  for (std::size_t i = 0; i < position; ++i) {
    cells_before += drawn[i].cells();
  }
  // The list stops at the first toll that does not fit, so those ranked after it go too. With a
  // limit of 10000 cells and tolls of 6000 and 2000, a new one of 5000 ranked between them removes
  // the 2000.
  if (position >= limits_.heat_map_tolls || cells_before + cells > limits_.drawn_cells) {
    drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(position), drawn.end());
    return;
  }
  drawn.insert(drawn.begin() + static_cast<std::ptrdiff_t>(position), drawn_toll(toll, row));
  // The new toll fits, but may push later ones over a limit: 6000, a new 3000, then 2000 makes
  // 11000, and the last is cut.
  std::size_t total = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    total += drawn[i].cells();
    if (i >= limits_.heat_map_tolls || total > limits_.drawn_cells) {
      drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(i), drawn.end());
      break;
    }
  }
}

DrawnToll DrawnTolls::drawn_toll(const TollFindings& toll, const TollRow& row) const {
  DrawnToll drawn_toll;
  drawn_toll.toll_id = toll.toll_id;
  drawn_toll.index = row.index;
  drawn_toll.problems = row.problems;
  drawn_toll.stations = toll.stations;
  drawn_toll.unmatched_stations = toll.unmatched;
  std::unordered_set<std::string_view> unmatched;
  for (const UnmatchedStation& station : toll.unmatched) {
    unmatched.insert(station.normal_form);
  }
  // One flag for each station, in station order; it relies on `stations` holding the same normal
  // forms as `toll.unmatched`.
  for (const std::string& station : toll.stations) {
    drawn_toll.unmatched.push_back(unmatched.contains(station));
  }
  const std::size_t n = toll.stations.size();
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleFindings& outcome = toll.vehicles[v];
    DrawnMatrix& matrix = drawn_toll.matrices[v];
    matrix.vehicle = outcome.vehicle;
    matrix.counts = row.vehicles[v];
    for (const ChangedPrice& changed : outcome.changed) {
      // Entry 2 and exit 3 of 5 stations become place 13, the cell's place row by row.
      if (changed.entry < n && changed.exit < n) {
        matrix.previous.emplace_back(std::size_t{changed.entry} * n + changed.exit,
                                     changed.old_price);
      }
    }
    // The labelled heat map walks this list in step with the cells and needs it in order.
    std::sort(matrix.previous.begin(), matrix.previous.end());
  }
  return drawn_toll;
}

std::vector<std::size_t> DrawnTolls::indexes() const {
  std::vector<std::size_t> tolls;
  for (const DrawnToll& toll : drawn_) {
    tolls.push_back(toll.index);
  }
  std::sort(tolls.begin(), tolls.end());
  return tolls;
}

void DrawnTolls::take_cells(std::size_t index, const std::vector<CellFinding>& car,
                            const std::vector<CellFinding>& motorcycle) {
  for (DrawnToll& toll : drawn_) {
    const std::size_t n = toll.stations.size();
    // Both matrices must have the right size, or neither is taken.
    if (toll.index == index && car.size() == n * n && motorcycle.size() == n * n) {
      take_cells(toll.matrices[0], car);
      take_cells(toll.matrices[1], motorcycle);
    }
  }
}

void DrawnTolls::take_cells(DrawnMatrix& matrix, const std::vector<CellFinding>& findings) {
  matrix.cells.clear();
  matrix.cells.reserve(findings.size());
  for (const CellFinding& finding : findings) {
    Cell cell;
    cell.kind = static_cast<std::uint32_t>(finding.kind) & 3U;
    if (finding.kind == CellFinding::Kind::Current || finding.kind == CellFinding::Kind::Obsolete) {
      cell.price = finding.price;
      cell.year = finding.year;
      cell.source = source_id(finding.source) & ((1U << 29) - 1);
    }
    matrix.cells.push_back(cell);
  }
  // Marking waits until every cell is in place, since it goes by position.
  for (const auto& [at, old_price] : matrix.previous) {
    if (at < matrix.cells.size()) {
      matrix.cells[at].changed = 1;
    }
  }
}

void DrawnTolls::drop_tolls_without_cells() {
  std::erase_if(drawn_, [](const DrawnToll& toll) {
    const std::size_t n = toll.stations.size();
    return toll.matrices[0].cells.size() != n * n || toll.matrices[1].cells.size() != n * n;
  });
}
