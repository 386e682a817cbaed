/*
 * Hands findings to a JsonReport in the order of a run and compares the file it leaves with the
 * expected text, byte for byte. The report takes events from run_started to run_finished, and
 * commit then puts the file in place or returns a message saying why it could not. The tests cover
 * the three commands, which differ in the sections that are null, and the failures: an earlier
 * report has to survive an unfinished run, and no stray file may stay behind.
 */
#include "report/json_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_fixture.hpp"
#include "test_support.hpp"

namespace {

// What a JSON report at `path` holds once `hand_over` has given it findings and it is committed.
std::string rendered(const std::string& path, const std::function<void(Report&)>& hand_over) {
  {
    // The scope ends the report before the file is read, so the text compared is what remains on
    // disk once the report is gone.
    JsonReport report(path);
    hand_over(report);
    EXPECT_EQ(report.commit(), std::nullopt);
  }
  return read_file(path);
}

// Every key of the report, worked out from the fixture's findings: prices of 2024 are obsolete in
// 2025, the first Car matrix of the toll is its previous one and differs in one cell, its
// Motorcycle matrix is not 3 by 3.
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

// The expected numbers hang together. Three stations give 3 * 2 = 6 prices per matrix: 1 found and
// 5 missing for Car, 4 found and 2 missing for Motorcycle. Obsolete prices are among the found
// ones, so they do not add to the 6. A missing price is written as 0, which is why NORD -> EST
// shows as changed from 3.0 to 0.0. T2 has unmatched stations and is skipped, so the matrix totals
// are those of the first toll. The 5 prices kept are the 1 and 4 stored.
TEST(JsonReportTest, ReportsEveryFindingOfBuildMatrixInOrderAlikeOnAnyNumberOfThreads) {
  ScratchDir dir;
  struct Case {
    std::uint32_t threads;
    TollHandOver tolls;
  };
  // With more than one thread the tolls are written on a thread of their own, from their
  // findings or from their text rendered ahead.
  const Case cases[] = {{1, TollHandOver::Checked},
                        {1, TollHandOver::PreparedAhead},
                        {4, TollHandOver::Checked},
                        {4, TollHandOver::PreparedAhead}};
  for (const Case& c : cases) {
    // One expected text serves all cases, so neither the number of threads nor the way the tolls
    // are handed over may change a byte. The path stays the same too, so from the second case on
    // the report replaces an earlier one.
    EXPECT_EQ(rendered("report.json",
                       [&](Report& report) {
                         hand_over_fixture_run(report, fixture_build_run(c.threads), c.tolls);
                       }),
              build_report)
        << c.threads
        << " threads, tolls rendered ahead: " << (c.tolls == TollHandOver::PreparedAhead);
  }
}

TEST(JsonReportTest, CheckStationsGivesEachTollItsUnmatchedStationsAndNoMatrices) {
  ScratchDir dir;
  // The same hand-over as for build-matrix, but with the options of check-stations; the difference
  // in the output comes from the run it is given.
  const std::string report = rendered(
      "report.json", [](Report& r) { hand_over_fixture_run(r, fixture_check_stations_run()); });
  // Just the start and the end are compared; the files and warnings in between are left to the
  // build-matrix test. The version macro is a string literal that joins the raw strings on both
  // sides of it.
  EXPECT_TRUE(report.starts_with(R"({
  "report_version": 1,
  "tool": {"name": "trel-toll-tool", "version": ")" TREL_TOLL_TOOL_VERSION R"("},
  "command": "check-stations",
  "year": null,
  "prices": {
    "directory": "in",)"))
      << report;
  // Tolls that were not rebuilt have null for both vehicles, and the totals stay numbers at zero.
  // They do not count as skipped here, as this command rebuilds none.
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
}

TEST(JsonReportTest, CheckPricesHasNoYearNorTolls) {
  ScratchDir dir;
  const std::string report = rendered("report.json", [](Report& r) {
    // The events are given by hand, without any about tolls. The options do carry a year, 2025,
    // and the report still has to show null for it.
    r.run_started(
        {.command_name = "check-prices",
         .options = {.command = Command::CheckPrices, .year = 2025, .price_directory = "prices"}});
    r.loader_started({.kind = PriceFileKind::Flat});
    r.price_file_announced({.path = "prices/flat/2024-1,2,3,4.tsv",
                            .file_name = "2024-1,2,3,4.tsv",
                            .kind = PriceFileKind::Flat,
                            .year = 2024});
    // Refers to the file by the path it was announced with; the counts end up in that file's entry
    // of the list.
    r.price_file_loaded(
        {.path = "prices/flat/2024-1,2,3,4.tsv", .stored_cars = 1, .stored_motorcycles = 1});
    // One Car and one Motorcycle price with nothing replaced: 2 kept.
    r.prices_loaded(
        {.audit = PriceLoaderAudit{.errors = {}, .cars = 1, .motorcycles = 1}, .kept = 2});
    // Needed even with nothing to tell, since commit refuses a report whose run did not finish.
    r.run_finished({});
  });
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
  // Without toll events the three toll sections are null rather than empty, which tells a run that
  // had no toll file from one whose toll file held no tolls.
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
  write_file("report.json", "earlier");
  // Taken after the earlier report is written, so that comparing with it later shows any file
  // added or lost.
  const std::vector<std::string> before = names_in();
  {
    // Nothing is created while the prices load, so that a fatal error there leaves nothing
    // behind.
    JsonReport report("report.json");
    report.run_started({.command_name = "build-matrix", .options = fixture_build_run()});
    report.loader_started({.kind = PriceFileKind::Flat});
    report.price_file_announced({.path = "in/flat/2024-1,2.tsv", .file_name = "2024-1,2.tsv"});
    // This report is dropped without a commit, as when a price file ends the run.
    EXPECT_EQ(names_in(), before);
  }
  {
    // The toll file cannot be loaded: the report is not finished, and nothing replaces the
    // earlier one.
    JsonReport report("report.json");
    report.run_started({.command_name = "build-matrix", .options = fixture_build_run()});
    report.prices_loaded({.audit = PriceLoaderAudit{}, .kept = 0});
    report.toll_file_opened("missing.json");
    report.toll_file_failed("missing.json", "missing.json: No such file or directory");
    // run_finished was not called, so commit returns a message instead of replacing the file. The
    // caller gets the reason as text; the process is not ended here.
    EXPECT_EQ(report.commit(), "report.json: Unable to write file: the run did not finish");
  }
  EXPECT_EQ(read_file("report.json"), "earlier");
  // Compared once the report is destroyed: whatever it had written for itself must be gone by
  // then.
  EXPECT_EQ(names_in(), before);
  {
    // A directory in the way of the rename.
    std::filesystem::create_directories("taken.json/inside");
    // The report is complete this time, so the failure comes from putting it in place: a file
    // cannot be renamed over a directory.
    JsonReport report("taken.json");
    hand_over_fixture_run(report, fixture_build_run());
    EXPECT_EQ(report.commit(), "taken.json: Unable to write file: Is a directory");
  }
  // The directory in the way keeps its content.
  EXPECT_TRUE(std::filesystem::is_directory("taken.json/inside"));
  // Removed before the comparison, since the test made this directory after the names were taken;
  // what could still differ is a file left by the failed commit.
  std::filesystem::remove_all("taken.json");
  EXPECT_EQ(names_in(), before);
}

TEST(JsonReportDeathTest, ReportThatCannotBeCreatedIsFatalOnceThePricesAreLoaded) {
  ScratchDir dir;
  // The block runs in a child process, because the error ends the process with status 101 instead
  // of coming back from commit. The directory "missing" does not exist, so no file can be created
  // in it. The pattern is anchored at both ends, so the diagnostic has to be the whole of standard
  // error.
  EXPECT_EXIT(
      {
        JsonReport report("missing/report.json");
        report.run_started({.command_name = "build-matrix", .options = fixture_build_run()});
        report.prices_loaded({.audit = PriceLoaderAudit{}, .kept = 0});
      },
      testing::ExitedWithCode(101),
      "^trel-toll-tool: missing/report.json: Unable to write file: No such file or directory\n$");
}

}  // namespace
