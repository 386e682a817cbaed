#include "report/json_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "price_service.hpp"
#include "test_support.hpp"

namespace {

// A price directory "in" of every kind of finding, and a toll file of a rebuilt toll, with
// previous matrices, and a skipped one with unmatched stations: OUEST, which only an invalid
// line names, and SUD EST.
void write_fixture() {
  write_file("in/alias.csv", "NORTH,NORD\nno comma\n");
  write_file("in/flat/2024-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "Nord\tSud\t4,08\t2\n"
             "Sud\tNord\tn/c\t2,10\n");
  // Taken for a price file, and unreadable.
  write_file("in/flat/2019-1,2,3,4.tsv/inside", "");
  write_file("in/matrix/motorcycle/2026 \"quoted\".tsv",
             "X\tNORD\tSUD\n"
             "EST\t1.5\t0\n"
             "OUEST\t1\n");
  write_file("in/triangle/car/2026.tsv", "Nord\nx\tEst\n");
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

RunOptions build_run() {
  return RunOptions{.command = Command::BuildMatrix,
                    .year = 2025,
                    .price_directory = "in",
                    .toll_file = "tolls.json",
                    .output = "out/rebuilt.json"};
}

// Runs `run` with a JSON report to `path` alone, and commits it.
RunOutcome run_with_report(const RunOptions& run, const std::string& path) {
  JsonReport report(path);
  const RunOutcome outcome = run_command(run, report);
  EXPECT_EQ(outcome.fatal_error, std::nullopt);
  EXPECT_EQ(report.commit(), std::nullopt);
  return outcome;
}

// Every key of the report, worked out from the fixture: prices of 2024 are obsolete in 2025, the
// first Car matrix of the toll is its previous one and differs in one cell, its Motorcycle
// matrix is not 3 by 3.
constexpr std::string_view build_report = R"({
  "report_version": 1,
  "tool": {"name": "trel-toll-tool", "version": "0.1.0"},
  "command": "build-matrix",
  "year": 2025,
  "prices": {
    "directory": "in",
    "files": [
      {
        "path": "in/flat/2019-1,2,3,4.tsv",
        "kind": "flat",
        "vehicle": null,
        "year": 2019,
        "stored": {"car": 0, "motorcycle": 0}
      },
      {
        "path": "in/flat/2024-1,2,3,4.tsv",
        "kind": "flat",
        "vehicle": null,
        "year": 2024,
        "stored": {"car": 1, "motorcycle": 2}
      },
      {
        "path": "in/matrix/motorcycle/2026 \"quoted\".tsv",
        "kind": "matrix",
        "vehicle": "motorcycle",
        "year": 2026,
        "stored": {"car": 0, "motorcycle": 2}
      },
      {
        "path": "in/triangle/car/2026.tsv",
        "kind": "triangle",
        "vehicle": "car",
        "year": 2026,
        "stored": {"car": 0, "motorcycle": 0}
      }
    ],
    "warnings": [
      {"path": "in/alias.csv", "line_number": 2, "text": "Invalid alias line no comma"},
      {"path": "in/flat/2019-1,2,3,4.tsv", "line_number": null, "text": "Error reading file in/flat/2019-1,2,3,4.tsv: Is a directory"},
      {"path": "in/matrix/car", "line_number": null, "text": "Directory in/matrix/car not found"},
      {"path": "in/matrix/motorcycle/2026 \"quoted\".tsv", "line_number": 3, "text": "Invalid line length for OUEST"},
      {"path": "in/triangle/car/2026.tsv", "line_number": 2, "text": "Invalid price for NORD -> EST"},
      {"path": "in/triangle/motorcycle", "line_number": null, "text": "Directory in/triangle/motorcycle not found"}
    ],
    "errors": [
      {"file": "2024-1,2,3,4.tsv", "line_number": 3, "line": "Sud\tNord\tn/c\t2,10", "message": "Invalid line Sud\tNord\tn/c\t2,10 for Car"},
      {"file": "2026 \"quoted\".tsv", "line_number": 3, "line": "", "message": "Invalid line length"},
      {"file": "2026.tsv", "line_number": 2, "line": "", "message": "Invalid price for NORD -> EST"}
    ],
    "stored": {"car": 1, "motorcycle": 4},
    "kept": 5
  },
  "toll_file": {"path": "tolls.json", "output": "out/rebuilt.json", "tolls": 2},
  "tolls": [
    {
      "toll_id": "T\"1",
      "rules": 1,
      "rebuilt": true,
      "car": {
        "found": 1,
        "obsolete": 1,
        "missing": 5,
        "obsolete_prices": [
          {"entry": "NORD", "exit": "SUD", "price": 4.08, "year": 2024, "file": "2024-1,2,3,4.tsv"}
        ],
        "missing_prices": [
          {"entry": "NORD", "exit": "EST"},
          {"entry": "SUD", "exit": "NORD"},
          {"entry": "SUD", "exit": "EST"},
          {"entry": "EST", "exit": "NORD"},
          {"entry": "EST", "exit": "SUD"}
        ],
        "previous_matrix": true,
        "changed_prices": [
          {"entry": "NORD", "exit": "EST", "old": 3.0, "new": 0.0}
        ]
      },
      "motorcycle": {
        "found": 4,
        "obsolete": 2,
        "missing": 2,
        "obsolete_prices": [
          {"entry": "NORD", "exit": "SUD", "price": 2.0, "year": 2024, "file": "2024-1,2,3,4.tsv"},
          {"entry": "SUD", "exit": "NORD", "price": 2.1, "year": 2024, "file": "2024-1,2,3,4.tsv"}
        ],
        "missing_prices": [
          {"entry": "NORD", "exit": "EST"},
          {"entry": "SUD", "exit": "EST"}
        ],
        "previous_matrix": false,
        "changed_prices": []
      },
      "unmatched_stations": []
    },
    {
      "toll_id": "T2",
      "rules": 0,
      "rebuilt": false,
      "car": null,
      "motorcycle": null,
      "unmatched_stations": [
        {"section_id": "Ouest", "normal_form": "OUEST", "suggestions": []},
        {"section_id": "Sud Est", "normal_form": "SUD EST", "suggestions": ["EST", "SUD"]}
      ]
    }
  ],
  "totals": {
    "tolls": 2,
    "rebuilt": 1,
    "skipped": 1,
    "car": {"found": 1, "obsolete": 1, "missing": 5, "changed": 1},
    "motorcycle": {"found": 4, "obsolete": 2, "missing": 2, "changed": 0},
    "unmatched_stations": 2,
    "tolls_with_unmatched": 1
  }
}
)";

TEST(JsonReportTest, ReportsEveryFindingOfBuildMatrixInOrder) {
  ScratchDir dir;
  write_fixture();
  std::filesystem::create_directory("out");
  const RunOutcome outcome = run_with_report(build_run(), "out/report.json");
  EXPECT_EQ(read_file("out/report.json"), build_report);
  EXPECT_EQ(outcome.status, ExitStatus::Success);
  EXPECT_EQ(outcome.counts.loader_errors, 3u);
  EXPECT_EQ(outcome.counts.missing, 7u);
  EXPECT_EQ(outcome.counts.obsolete, 3u);
  EXPECT_TRUE(std::filesystem::exists("out/rebuilt.json"));
}

TEST(JsonReportTest, CheckStationsGivesEachTollItsUnmatchedStationsAndNoMatrices) {
  ScratchDir dir;
  write_fixture();
  const RunOutcome outcome = run_with_report(
      RunOptions{
          .command = Command::CheckStations, .price_directory = "in", .toll_file = "tolls.json"},
      "report.json");
  EXPECT_EQ(outcome.status, ExitStatus::Success);
  EXPECT_EQ(outcome.counts.unmatched, 2u);
  const std::string report = read_file("report.json");
  EXPECT_TRUE(report.starts_with(R"({
  "report_version": 1,
  "tool": {"name": "trel-toll-tool", "version": ")" TREL_TOLL_TOOL_VERSION R"("},
  "command": "check-stations",
  "year": null,
  "prices": {
    "directory": "in",)"))
      << report;
  EXPECT_TRUE(report.ends_with(R"(
    "kept": 5
  },
  "toll_file": {"path": "tolls.json", "output": null, "tolls": 2},
  "tolls": [
    {
      "toll_id": "T\"1",
      "rules": 1,
      "rebuilt": false,
      "car": null,
      "motorcycle": null,
      "unmatched_stations": []
    },
    {
      "toll_id": "T2",
      "rules": 0,
      "rebuilt": false,
      "car": null,
      "motorcycle": null,
      "unmatched_stations": [
        {"section_id": "Ouest", "normal_form": "OUEST", "suggestions": []},
        {"section_id": "Sud Est", "normal_form": "SUD EST", "suggestions": ["EST", "SUD"]}
      ]
    }
  ],
  "totals": {
    "tolls": 2,
    "rebuilt": 0,
    "skipped": 0,
    "car": {"found": 0, "obsolete": 0, "missing": 0, "changed": 0},
    "motorcycle": {"found": 0, "obsolete": 0, "missing": 0, "changed": 0},
    "unmatched_stations": 2,
    "tolls_with_unmatched": 1
  }
}
)")) << report;
  EXPECT_FALSE(std::filesystem::exists("out/rebuilt.json"));
}

TEST(JsonReportTest, CheckPricesHasNoYearNorTolls) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("prices/flat/2024-1,2,3,4.tsv", "h\nA\tB\t1\t2\n");
  const RunOutcome outcome = run_with_report(
      RunOptions{.command = Command::CheckPrices, .year = 2025, .price_directory = "prices"},
      "report.json");
  EXPECT_EQ(outcome.counts.loader_errors, 0u);
  const std::string report = read_file("report.json");
  EXPECT_TRUE(report.starts_with(R"({
  "report_version": 1,
  "tool": {"name": "trel-toll-tool", "version": ")" TREL_TOLL_TOOL_VERSION R"("},
  "command": "check-prices",
  "year": null,
  "prices": {
    "directory": "prices",
    "files": [
      {
        "path": "prices/flat/2024-1,2,3,4.tsv",)"))
      << report;
  EXPECT_TRUE(report.ends_with(R"(
    "errors": [],
    "stored": {"car": 1, "motorcycle": 1},
    "kept": 2
  },
  "toll_file": null,
  "tolls": null,
  "totals": null
}
)")) << report;
}

TEST(JsonReportTest, EarlierReportStaysWhenTheRunOrTheWriteFails) {
  ScratchDir dir;
  write_fixture();
  std::filesystem::create_directory("out");
  write_file("report.json", "earlier");
  const std::vector<std::string> before = names_in();
  {
    // The toll file cannot be loaded: the report is not finished, and nothing replaces the
    // earlier one.
    RunOptions run = build_run();
    run.toll_file = "missing.json";
    JsonReport report("report.json");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_command(run, report).status, ExitStatus::DataError);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.commit(), "report.json: Unable to write file: the run did not finish");
  }
  EXPECT_EQ(read_file("report.json"), "earlier");
  EXPECT_EQ(names_in(), before);
  {
    // A directory in the way of the rename.
    std::filesystem::create_directories("taken.json/inside");
    JsonReport report("taken.json");
    (void)run_command(build_run(), report);
    EXPECT_EQ(report.commit(), "taken.json: Unable to write file: Is a directory");
  }
  EXPECT_TRUE(std::filesystem::is_directory("taken.json/inside"));
  std::filesystem::remove_all("taken.json");
  EXPECT_EQ(names_in(), before);
}

TEST(JsonReportDeathTest, FatalErrorWhileLoadingLeavesNoTemporaryFile) {
  ScratchDir dir;
  write_fixture();
  write_file("report.json", "earlier");
  write_file("in/flat/2024-1,2.tsv", "h\n");
  const std::vector<std::string> before = names_in();
  EXPECT_EXIT(
      {
        JsonReport report("report.json");
        (void)run_command(build_run(), report);
      },
      testing::ExitedWithCode(101), "in/flat/2024-1,2.tsv: the column list has 2 items");
  EXPECT_EQ(read_file("report.json"), "earlier");
  EXPECT_EQ(names_in(), before);
}

TEST(JsonReportDeathTest, ReportThatCannotBeCreatedIsFatalOnceThePricesAreLoaded) {
  ScratchDir dir;
  write_fixture();
  std::filesystem::create_directory("out");
  EXPECT_EXIT(
      {
        JsonReport report("missing/report.json");
        (void)run_command(build_run(), report);
      },
      testing::ExitedWithCode(101),
      "^trel-toll-tool: missing/report.json: Unable to write file: No such file or directory\n$");
  EXPECT_FALSE(std::filesystem::exists("out/rebuilt.json"));
}

}  // namespace
