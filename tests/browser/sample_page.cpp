// Writes the HTML view of a run shaped like the example's build-matrix run, from findings made
// up here, for the browser test: a toll with a missing Car price (CHANAS -> LYON) and changed
// prices, a toll with obsolete prices (LYON -> L ISLE D ABEAU), a toll with an unmatched
// station and a skipped toll.
//
// Usage: sample_page OUTPUT

#include <fmt/core.h>

#include <string>
#include <string_view>
#include <vector>

#include "report/html_report.hpp"

namespace {

// A rebuilt toll whose cells are given row by row for both classes ('=' same station, 'c'
// current, 'o' obsolete from 2024, 'm' missing; `motorcycle_cells` empty for the same cells).
TollOutcome toll(std::string toll_id, std::vector<std::string> stations, std::string_view cells,
                 std::string_view motorcycle_cells = {}) {
  TollOutcome outcome;
  outcome.toll_id = std::move(toll_id);
  outcome.rules = 1;
  outcome.rebuilt = true;
  outcome.stations = std::move(stations);
  // Taken from `outcome.stations`, as the parameter has been moved from by now. The cells form an
  // n by n grid, so a toll needs n * n characters in `cells`: row `at / n` is the entry station,
  // column `at % n` the exit.
  const std::size_t n = outcome.stations.size();
  for (VehicleOutcome& vehicle : outcome.vehicles) {
    const std::string_view kinds =
        vehicle.vehicle == VehicleType::Motorcycle && !motorcycle_cells.empty() ? motorcycle_cells
                                                                                : cells;
    for (std::size_t at = 0; at < kinds.size(); ++at) {
      // The price grows with the number of stations between entry and exit, in hundredths. With
      // five stations, cell 4 is row 0, column 4, so a car pays 4 * 180 = 720. The smaller index
      // is taken from the larger because these are unsigned and a negative difference would wrap.
      const auto price =
          static_cast<std::uint16_t>((vehicle.vehicle == VehicleType::Car ? 180 : 110) *
                                     (at / n > at % n ? at / n - at % n : at % n - at / n));
      CellFinding cell;
      if (kinds[at] == '=') {
        // A station paired with itself counts neither as found nor as missing.
        cell.kind = CellFinding::Kind::SameStation;
      } else if (kinds[at] == 'c') {
        cell = {.kind = CellFinding::Kind::Current,
                .price = price,
                .year = 2026,
                .source = "2026-1,2,3,4.tsv"};
        ++vehicle.found;
      } else if (kinds[at] == 'o') {
        cell = {.kind = CellFinding::Kind::Obsolete,
                .price = price,
                .year = 2024,
                .source = "2024-1,2,3,4.tsv"};
        ++vehicle.found;
        ++vehicle.obsolete;
      } else {
        // Every character other than '=', 'c' and 'o' ends up here, a mistyped one too, and the
        // cell keeps its default values.
        ++vehicle.missing;
      }
      // Pushed for every kind, so that a cell's position in the list still gives its row and
      // column.
      vehicle.cells.push_back(cell);
    }
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: sample_page OUTPUT\n");
    return 64;
  }
  std::vector<TollOutcome> tolls;
  // The two grids differ: the first lacks row 2, column 0, the motorcycle one row 4, column 1
  // (VALENCE NORD -> VIENNE).
  tolls.push_back(toll("A7 Lyon - Valence",
                       {"LYON", "VIENNE", "CHANAS", "TAIN L HERMITAGE", "VALENCE NORD"},
                       "=cccc"
                       "c=ccc"
                       "mc=cc"
                       "ccc=c"
                       "cccc=",
                       "=cccc"
                       "c=ccc"
                       "cc=cc"
                       "ccc=c"
                       "cmcc="));
  // The new price has to agree with the grid: LYON -> VIENNE is one step, 180 hundredths for a
  // car, hence 1.8.
  tolls.back().vehicles[0].changed.push_back(
      {.entry = 0, .exit = 1, .old_price = 2.9, .new_price = 1.8});
  tolls.push_back(toll(
      "A7 Valence - Orange",
      {"VALENCE SUD", "MONTÉLIMAR NORD", "MONTÉLIMAR SUD", "BOLLÈNE", "ORANGE", "AVIGNON NORD"},
      "=ccccm"
      "c=cccm"
      "cc=ccm"
      "ccc=cm"
      "cccc=m"
      "mmmmm="));
  // Belongs to the last station, whose row and column are all 'm' in the grid above.
  tolls.back().unmatched.push_back({.section_id = "Avignon-Nord",
                                    .normal_form = "AVIGNON NORD",
                                    .suggestions = {"AVIGNON SUD"}});
  tolls.push_back(toll("A43 Lyon - Bourgoin", {"LYON", "L ISLE D ABEAU", "BOURGOIN JALLIEU"},
                       "=oo"
                       "o=o"
                       "oo="));
  // Built without `toll`, which would set `rebuilt` and fill in cells.
  TollOutcome skipped;
  skipped.toll_id = "Tunnel du Fréjus";
  skipped.rules = 2;
  skipped.stations = {"MODANE", "BARDONECCHIA"};
  tolls.push_back(skipped);

  HtmlReport report(argv[1]);
  report.run_started({.command = Command::BuildMatrix,
                      .year = 2026,
                      .price_directory = "prices",
                      .toll_file = "tolls.json",
                      .output = "out.json"});
  report.price_file_announced({.path = "flat/2026-1,2,3,4.tsv",
                               .file_name = "2026-1,2,3,4.tsv",
                               .kind = PriceFileKind::Flat,
                               .vehicle = std::nullopt,
                               .year = 2026});
  report.price_file_loaded(
      {.path = "flat/2026-1,2,3,4.tsv", .stored_cars = 30, .stored_motorcycles = 31});
  // The audit repeats the counts stored from the one price file, and `kept` is their sum, 30 + 31
  // = 61.
  PriceLoaderAudit audit;
  audit.cars = 30;
  audit.motorcycles = 31;
  report.prices_loaded({.audit = audit, .kept = 61});
  report.toll_file_read("tolls.json", tolls.size());
  RunTotals totals;
  for (const TollOutcome& outcome : tolls) {
    report.toll_checked(outcome);
    ++totals.tolls;
    // The conditional yields the counter itself, not a copy, so the increment lands in `totals`.
    ++(outcome.rebuilt ? totals.rebuilt : totals.skipped);
  }
  report.output_written("out.json");
  report.run_finished(totals);
  if (const auto error = report.commit()) {
    fmt::print(stderr, "sample_page: {}\n", *error);
    return 1;
  }
  return 0;
}
