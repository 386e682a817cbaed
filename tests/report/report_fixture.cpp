/*
 * Writes a small working directory of price files and a toll file, and hands a report the findings
 * that a run over it gives. Both sides are spelled out by hand and neither derives from the other,
 * so a change to the files must be carried into the findings, their line numbers and their counts.
 * The findings go out in a fixed order: start, price files, audit, toll file, tolls, output,
 * totals. A check-stations run keeps that order, but its first toll is not rebuilt and no output
 * is written.
 */
#include "report/report_fixture.hpp"

#include <system_error>
#include <vector>

#include "test_support.hpp"

void write_report_fixture() {
  write_file("in/alias.csv", "NORTH,NORD\nno comma\n");
  // The decimal comma makes 4,08 a price of 408 and 2,10 one of 210. The cell n/c is no car price,
  // but the motorcycle price beside it still counts, so the file stores 1 car and 2 motorcycle
  // prices.
  write_file("in/flat/2024-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "Nord\tSud\t4,08\t2\n"
             "Sud\tNord\tn/c\t2,10\n");
  // Taken for a price file, and unreadable.
  write_file("in/flat/2019-1,2,3,4.tsv/inside", "");
  // EST gives two motorcycle prices, 1.5 to NORD and 0 to SUD; the 0 counts as a price. OUEST has
  // one cell for two columns, so its line stores nothing.
  write_file("in/matrix/motorcycle/2026 \"quoted\".tsv",
             "X\tNORD\tSUD\n"
             "EST\t1.5\t0\n"
             "OUEST\t1\n");
  write_file("in/triangle/car/2026.tsv", "Nord\nx\tEst\n");
  // In a raw string the backslash of T\"1 reaches the file, where JSON reads it as an escaped
  // quote: the toll id is T"1. A closing parenthesis followed by a quote would end the literal
  // early.
  write_file("tolls.json", R"({"tolls": [
  {"toll_id": "T\"1", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": ["entry_exit_price"],
   "entry_exit_matrix": [
     {"friendly_name": "Motorcycle", "matrix_prices": [[0, 1]], "permit_id": "",
      "limit_to_vehicles": []},
     {"friendly_name": "Car", "matrix_prices": [[0, 4.08, 3], [0, 0, 0], [0, 0, 0]],
      "permit_id": "", "limit_to_vehicles": []},
     {"friendly_name": "Car", "matrix_prices": [], "permit_id": "", "limit_to_vehicles": []}],
   "sections": [
     {"section_id": "north", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []},
     {"section_id": "sud", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []},
     {"section_id": "Est", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []}]},
  {"toll_id": "T2", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": [], "entry_exit_matrix": [],
   "sections": [
     {"section_id": "Ouest", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []},
     {"section_id": "Sud", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []},
     {"section_id": "Ouest", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []},
     {"section_id": "Sud Est", "road_local_name": "", "section_local_name": "",
      "location": [0, 0], "segments": []}]}
]})");
}

RunOptions fixture_build_run(std::uint32_t threads) {
  // The year 2025 lies between the price files of 2024 and 2026, so the flat prices are obsolete
  // and the matrix prices are not.
  return RunOptions{.command = Command::BuildMatrix,
                    .year = 2025,
                    .price_directory = "in",
                    .toll_file = "tolls.json",
                    .output = "out/rebuilt.json",
                    .jobs = JobCount{.threads = threads}};
}

RunOptions fixture_check_stations_run() {
  return RunOptions{.command = Command::CheckStations,
                    .price_directory = "in",
                    .toll_file = "tolls.json",
                    .jobs = JobCount{.threads = 1}};
}

namespace {

// The view refers to a literal, so it stays valid in findings that outlive the function that made
// them.
constexpr std::string_view flat_2024 = "2024-1,2,3,4.tsv";

// The price files in load order, each with its warnings, then the audit.
void hand_over_prices(Report& report) {
  report.loader_warning({.kind = WarningKind::InvalidAliasLine,
                         .path = "in/alias.csv",
                         .line_number = 2,
                         .line = "no comma"});
  report.loader_started({.kind = PriceFileKind::Flat});
  report.price_file_announced({.path = "in/flat/2019-1,2,3,4.tsv",
                               .file_name = "2019-1,2,3,4.tsv",
                               .kind = PriceFileKind::Flat,
                               .year = 2019});
  // The path is a directory named like a price file: it is announced, fails to be read, and is
  // still followed by a loaded call without stored prices.
  report.loader_warning({.kind = WarningKind::UnreadableFile,
                         .path = "in/flat/2019-1,2,3,4.tsv",
                         .reason = std::make_error_code(std::errc::is_a_directory)});
  report.price_file_loaded({.path = "in/flat/2019-1,2,3,4.tsv"});
  report.price_file_announced({.path = "in/flat/2024-1,2,3,4.tsv",
                               .file_name = std::string(flat_2024),
                               .kind = PriceFileKind::Flat,
                               .year = 2024});
  report.price_file_loaded(
      {.path = "in/flat/2024-1,2,3,4.tsv", .stored_cars = 1, .stored_motorcycles = 2});
  report.loader_started({.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Car});
  // No in/matrix/car is written, so this loader ends with its warning and announces no file.
  report.loader_warning({.kind = WarningKind::DirectoryNotFound, .path = "in/matrix/car"});
  report.loader_started({.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Motorcycle});
  report.price_file_announced({.path = "in/matrix/motorcycle/2026 \"quoted\".tsv",
                               .file_name = "2026 \"quoted\".tsv",
                               .kind = PriceFileKind::Matrix,
                               .vehicle = VehicleType::Motorcycle,
                               .year = 2026});
  report.loader_warning({.kind = WarningKind::InvalidLineLength,
                         .path = "in/matrix/motorcycle/2026 \"quoted\".tsv",
                         .line_number = 3,
                         .entry = "OUEST"});
  report.price_file_loaded(
      {.path = "in/matrix/motorcycle/2026 \"quoted\".tsv", .stored_motorcycles = 2});
  report.loader_started({.kind = PriceFileKind::Triangle, .vehicle = VehicleType::Car});
  report.price_file_announced({.path = "in/triangle/car/2026.tsv",
                               .file_name = "2026.tsv",
                               .kind = PriceFileKind::Triangle,
                               .vehicle = VehicleType::Car,
                               .year = 2026});
  report.loader_warning({.kind = WarningKind::InvalidPrice,
                         .path = "in/triangle/car/2026.tsv",
                         .line_number = 2,
                         .entry = "NORD",
                         .exit = "EST"});
  report.price_file_loaded({.path = "in/triangle/car/2026.tsv"});
  report.loader_started({.kind = PriceFileKind::Triangle, .vehicle = VehicleType::Motorcycle});
  report.loader_warning({.kind = WarningKind::DirectoryNotFound, .path = "in/triangle/motorcycle"});
  // The audit holds errors in the lines of price files, not the alias, directory and unreadable
  // file warnings. The cell n/c is the reverse case: it is an error here without a loader warning
  // above. The totals are the sums over the files: 1 car, and 2 + 2 motorcycles.
  const PriceLoaderAudit audit{.errors = {{.kind = PriceErrorKind::InvalidLine,
                                           .file = std::string(flat_2024),
                                           .line = "Sud\tNord\tn/c\t2,10",
                                           .line_number = 3,
                                           .vehicle = VehicleType::Car},
                                          {.kind = PriceErrorKind::InvalidLineLength,
                                           .file = "2026 \"quoted\".tsv",
                                           .line = "",
                                           .line_number = 3},
                                          {.kind = PriceErrorKind::InvalidPrice,
                                           .file = "2026.tsv",
                                           .line = "",
                                           .line_number = 2,
                                           .entry = "NORD",
                                           .exit = "EST"}},
                               .cars = 1,
                               .motorcycles = 4};
  // All 1 + 4 prices are kept, as no two of them share entry, exit and vehicle.
  report.prices_loaded({.audit = audit, .kept = 5});
}

PairFinding missing(std::uint32_t entry, std::uint32_t exit) {
  return {.entry = entry, .exit = exit, .status = PairStatus::Missing};
}

// The price is in hundredths, 408 for 4,08. Year and source are fixed because the fixture's
// obsolete prices all come from the flat file of 2024.
PairFinding obsolete(std::uint32_t entry, std::uint32_t exit, std::uint16_t price) {
  return {.entry = entry,
          .exit = exit,
          .status = PairStatus::Obsolete,
          .price = price,
          .year = 2024,
          .source = flat_2024};
}

// The toll rebuilt between NORD, SUD and EST: only its first Car matrix is 3 by 3, and differs
// from the rebuilt one in one cell.
TollFindings rebuilt_toll() {
  TollFindings toll{
      .toll_id = "T\"1", .rules = 1, .rebuilt = true, .stations = {"NORD", "SUD", "EST"}};
  // Three stations make 3 * 2 = 6 pairs of different stations: 1 found and 5 missing. The obsolete
  // price is among the found ones, not added to them.
  VehicleFindings& car = toll.vehicles[0];
  car.found = 1;
  car.obsolete = 1;
  car.missing = 5;
  // Problems are ordered by entry index, then by exit index.
  car.problems = {obsolete(0, 1, 408), missing(0, 2), missing(1, 0),
                  missing(1, 2),       missing(2, 0), missing(2, 1)};
  car.previous = std::vector<std::vector<double>>{{0, 4.08, 3}, {0, 0, 0}, {0, 0, 0}};
  // Cell 0, 1 is unchanged, since 408 hundredths equal the old 4.08. Cell 0, 2 held 3 but has no
  // price now, so it becomes 0.
  car.changed = {{.entry = 0, .exit = 2, .old_price = 3, .new_price = 0}};
  VehicleFindings& motorcycle = toll.vehicles[1];
  // Again 4 + 2 = 6 pairs. The two prices from EST, entry 2, date from 2026 and so appear in no
  // problem.
  motorcycle.found = 4;
  motorcycle.obsolete = 2;
  motorcycle.missing = 2;
  motorcycle.problems = {obsolete(0, 1, 200), missing(0, 2), obsolete(1, 0, 210), missing(1, 2)};
  return toll;
}

// The toll without rules, between OUEST, SUD, OUEST again and SUD EST.
TollFindings skipped_toll() {
  TollFindings toll{.toll_id = "T2", .rules = 0, .stations = {"OUEST", "SUD", "OUEST", "SUD EST"}};
  // OUEST is a station twice but is listed once, and SUD is left out because the price files know
  // it.
  toll.unmatched = {{.section_id = "Ouest", .normal_form = "OUEST", .first_appearance = true},
                    {.section_id = "Sud Est",
                     .normal_form = "SUD EST",
                     .suggestions = {"EST", "SUD"},
                     .first_appearance = true}};
  return toll;
}

void hand_over_toll(Report& report, const TollFindings& toll, TollHandOver how) {
  if (how == TollHandOver::Checked) {
    report.toll_checked(toll);
    return;
  }
  // The rendered toll must live until the second call, which takes it together with the same
  // findings.
  PreparedToll prepared;
  report.prepare_toll(toll, prepared);
  report.prepared_toll_checked(toll, prepared);
}

}  // namespace

void hand_over_fixture_run(Report& report, const RunOptions& run, TollHandOver tolls) {
  const bool builds = run.command == Command::BuildMatrix;
  report.run_started({.command_name = builds ? "build-matrix" : "check-stations", .options = run});
  hand_over_prices(report);
  report.toll_file_opened("tolls.json");
  report.toll_file_read("tolls.json", 2);
  TollFindings first = rebuilt_toll();
  if (!builds) {
    // The right side is complete before the assignment starts, so it can still read from `first`.
    // What goes away is the rebuilt flag and the findings per vehicle.
    first = TollFindings{.toll_id = first.toll_id, .rules = 1, .stations = first.stations};
  }
  hand_over_toll(report, first, tolls);
  hand_over_toll(report, skipped_toll(), tolls);
  // Both unmatched stations, OUEST and SUD EST, belong to T2, hence 2 stations in 1 toll.
  RunTotals totals{.tolls = 2, .unmatched_stations = 2, .tolls_with_unmatched = 1};
  if (builds) {
    totals.rebuilt = 1;
    totals.skipped = 1;
    // These repeat the counts of `rebuilt_toll`, cars first; the skipped toll adds nothing to
    // them.
    totals.vehicles = {VehicleTotals{.found = 1, .obsolete = 1, .missing = 5, .changed = 1},
                       VehicleTotals{.found = 4, .obsolete = 2, .missing = 2, .changed = 0}};
    report.output_written("out/rebuilt.json");
  }
  report.run_finished(totals);
}
