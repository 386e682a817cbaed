/*
 * Runs the built program on a small price fixture and checks what its options change: the paths in
 * messages, the year that decides which prices are obsolete, the lines left out when quiet, the
 * status when counts are too high, and the report file. A test creates its ScratchDir first, then
 * writes the fixture with relative paths, runs the program and compares its status, its output and
 * the files left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "end_to_end/fixtures.hpp"
#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// The fixture's count lines when its prices of 2024 are obsolete, and when they are not.
constexpr std::string_view obsolete_counts =
    "Car        : Found 1 prices, 1 obsolete, 5 not found\n"
    "Motocycles : Found 2 prices, 2 obsolete, 4 not found\n";
// An obsolete price still counts as found, so only the middle number changes with the year. Over
// both vehicles that makes 5 + 4 = 9 missing prices and 1 + 2 = 3 obsolete ones, the totals the
// --fail-on messages give.
constexpr std::string_view current_counts =
    "Car        : Found 1 prices, 0 obsolete, 5 not found\n"
    "Motocycles : Found 2 prices, 0 obsolete, 4 not found\n";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The lines of `text` that do not start with one of `starts`.
std::string without_lines(const std::string& text, const std::vector<std::string_view>& starts) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (std::none_of(starts.begin(), starts.end(),
                     [&](std::string_view start) { return line.starts_with(start); })) {
      // getline drops the line end, so it is put back; a last line without one would gain it here.
      kept += line + "\n";
    }
  }
  return kept;
}

}  // namespace

TEST(RunOptionsEndToEndTest, PricesAndOutputNameTheirPathsInEveryMessage) {
  ScratchDir dir;
  write_obsolete_prices();
  std::filesystem::create_directory("sub");
  // Here --prices stands before the command and uses "="; the runs further down put it after the
  // command as a separate word, so both places and both forms are covered.
  const RunResult run = run_program(
      {"--prices=p2", "build-matrix", "tolls.json", "--year", "2025", "-o", "sub/rebuilt.json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("Loading flat prices\n"
                          "Loading 2024-1,2,3,4.tsv -> year 2024\n"
                          "Loading matrix Car\n"
                          "Directory p2/matrix/car not found\n"))
      << run.out;
  EXPECT_TRUE(run.out.ends_with(std::string(obsolete_counts) + "Wrote sub/rebuilt.json\n"))
      << run.out;
  EXPECT_TRUE(read_file("sub/rebuilt.json").starts_with("{\n  \"tolls\": [")) << "written";
  // run_program has removed its capture files by now, so this list also shows that no out.json was
  // written next to the named output.
  EXPECT_EQ(names_in(), (std::vector<std::string>{"p2", "sub", "tolls.json"}));
  // A default-constructed directory_iterator is the end, so the distance is the number of entries
  // in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"), {}), 1);

  // The alias list and fatal diagnostics are named under the directory too.
  const RunResult no_aliases = run_program({"check-prices", "--prices", "sub"});
  // "sub" exists but has no alias.csv. This failure is told on standard output with status 65,
  // while the broken price file below is told on standard error with status 101.
  EXPECT_EQ(no_aliases.status, 65);
  EXPECT_EQ(no_aliases.out, "Unable to proceed : cannot read alias file sub/alias.csv\n");
  write_file("p2/flat/2025-1,2.tsv", "h\n");
  // The slash at the end of "p2/" must not be doubled in the message. The file name lists only
  // columns 1 and 2, hence "2 items".
  const RunResult broken = run_program({"check-prices", "--prices", "p2/"});
  EXPECT_EQ(broken.status, 101);
  EXPECT_EQ(broken.err,
            "trel-toll-tool: p2/flat/2025-1,2.tsv: the column list has 2 items, 4 are needed\n");
}

TEST(RunOptionsEndToEndTest, YearComesFromTheOptionElseSourceDateEpochElseToday) {
  ScratchDir dir;
  write_obsolete_prices();
  struct Case {
    std::string environment;  // shell text before the program
    std::vector<std::string> options;
    std::string_view counts;
  };
  // The counts reveal which year the run used: the fixture's prices are of 2024, so that year
  // gives no obsolete ones and a later year gives three. The row with "abc" and --year shows that
  // the option wins even over a value that would be refused on its own.
  const Case cases[] = {
      {"", {"--year", "2024"}, current_counts},
      {"", {"--year=2025"}, obsolete_counts},
      // The last second of 2024 UTC, and the first of 2025.
      {"export SOURCE_DATE_EPOCH=1735689599", {}, current_counts},
      {"export SOURCE_DATE_EPOCH=1735689600", {}, obsolete_counts},
      {"export SOURCE_DATE_EPOCH=1735689600", {"--year", "2024"}, current_counts},
      {"export SOURCE_DATE_EPOCH=abc", {"--year", "2024"}, current_counts},
      // Empty or unset: today, which is after 2024.
      {"export SOURCE_DATE_EPOCH=", {}, obsolete_counts},
      {"unset SOURCE_DATE_EPOCH", {}, obsolete_counts},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build-matrix", "tolls.json", "--prices", "p2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // An empty `environment` adds no shell prefix, so the program then inherits the variables of
    // the test process as they are.
    const RunResult run = run_program(args, c.environment);
    EXPECT_EQ(run.status, 0) << c.environment << " " << run.err;
    EXPECT_TRUE(run.out.ends_with(std::string(c.counts) + "Wrote out.json\n"))
        << c.environment << "\n"
        << run.out;
  }

  // The cases above left an out.json; it has to go, or the check that a refused run writes none
  // would fail.
  std::filesystem::remove("out.json");
  // The last value is the first second of the year 10000 in UTC, just past the years that four
  // digits can hold.
  for (const std::string value : {"abc", "1.5", "253402300800"}) {
    const RunResult run = run_program({"build-matrix", "tolls.json", "--prices", "p2"},
                                      "export SOURCE_DATE_EPOCH=" + value);
    EXPECT_EQ(run.status, 64) << value;
    EXPECT_EQ(run.out, "") << value;
    EXPECT_TRUE(run.err.starts_with("trel-toll-tool: SOURCE_DATE_EPOCH=" + value + " is "))
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists("out.json")) << value;
  }
}

TEST(RunOptionsEndToEndTest, QuietLeavesOutThePerPriceLinesAndNothingElse) {
  ScratchDir dir;
  write_obsolete_prices();
  // These are matched at the start of a line only, so the same words further along a line do not
  // remove it.
  const std::vector<std::string_view> price_lines = {"Price is obsolete ", "Unknown price for ",
                                                     "Invalid price for "};
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"build-matrix", "tolls.json", "--prices", "p2", "--year", "2025"},
           {"check-prices", "--prices", "p2"}}) {
    const RunResult full = run_program(args);
    std::vector<std::string> quiet_args = args;
    // Goes in after the command, which must stay at index 0 for the failure messages below.
    quiet_args.insert(quiet_args.begin() + 1, "-q");
    const RunResult quiet = run_program(quiet_args);
    ASSERT_EQ(full.status, 0) << args[0];
    EXPECT_EQ(quiet.status, 0) << args[0];
    EXPECT_EQ(quiet.err, "") << args[0];
    // The fixture prints every kind of line that --quiet leaves out, and an audit error that
    // names an invalid price, which stays.
    EXPECT_TRUE(contains(full.out, "\nInvalid price for A -> C\n")) << full.out;
    // The audit line begins with a tab and a file name, so it does not start with "Invalid price
    // for " and stays.
    EXPECT_TRUE(contains(quiet.out, "\t2026.tsv:: Invalid price for A -> C\n")) << quiet.out;
    // Comparing with the filtered full output catches a line dropped by mistake as well as one
    // that should have gone.
    EXPECT_EQ(quiet.out, without_lines(full.out, price_lines)) << args[0];
  }
  // The loop checks only the invalid price line, which both commands print; the other two kinds
  // are looked for in a build-matrix run. Without --year, this run needs SOURCE_DATE_EPOCH or
  // today's date to fall after 2024 for its price to be obsolete.
  const RunResult full = run_program({"build-matrix", "tolls.json", "--prices", "p2"});
  EXPECT_TRUE(contains(full.out, "\nPrice is obsolete (from 2024) for Car A->B,")) << full.out;
  EXPECT_TRUE(contains(full.out, "\nUnknown price for Motorcycle C->B\n")) << full.out;
}

TEST(RunOptionsEndToEndTest, FailOnEndsAFinishedRunWithStatus1AndItsCounts) {
  ScratchDir dir;
  write_obsolete_prices();
  struct Case {
    std::vector<std::string> args;
    int status = 0;
    std::string err;
  };
  const std::vector<std::string> build = {"build-matrix", "tolls.json", "--prices",
                                          "p2",           "--report",   "r.json"};
  // Takes `args` by value, so that `build` stays unchanged for the next row.
  const auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // A repeated --fail-on replaces the one before it: "missing" followed by "obsolete" ends with 0
  // for 2024, although 9 prices are missing. check-prices passes with "missing,obsolete" on the
  // same fixture that gives it 2 loader errors.
  const Case cases[] = {
      {with(build, {"--year", "2025", "--fail-on", "missing"}), 1,
       "trel-toll-tool: failing on 9 missing prices\n"},
      // Always in the order errors, missing, obsolete; a kind asked for is named at zero too.
      {with(build, {"--year", "2025", "--fail-on=obsolete,missing,errors"}), 1,
       "trel-toll-tool: failing on 2 loader errors, 9 missing prices, 3 obsolete prices\n"},
      {with(build, {"--year", "2024", "--fail-on", "obsolete,missing"}), 1,
       "trel-toll-tool: failing on 9 missing prices, 0 obsolete prices\n"},
      {with(build, {"--year", "2024", "--fail-on", "obsolete"}), 0, ""},
      {with(build, {"--year", "2024", "--fail-on", "missing", "--fail-on", "obsolete"}), 0, ""},
      {{"check-prices", "--prices", "p2", "--fail-on", "errors"},
       1,
       "trel-toll-tool: failing on 2 loader errors\n"},
      {{"check-prices", "--prices", "p2", "--fail-on", "missing,obsolete"}, 0, ""},
  };
  for (const Case& c : cases) {
    // Files left by the case before would satisfy the existence checks below even if this run
    // wrote nothing.
    std::filesystem::remove("out.json");
    std::filesystem::remove("r.json");
    const RunResult run = run_program(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
    // The run finished: its files are written before it fails.
    if (c.args[0] == "build-matrix") {
      EXPECT_TRUE(std::filesystem::exists("out.json")) << c.args.back();
      EXPECT_TRUE(std::filesystem::exists("r.json")) << c.args.back();
    }
  }

  // A run that does not finish ends with its own status, and no count line.
  const RunResult unfinished = run_program(
      {"build-matrix", "missing.json", "--prices", "p2", "--fail-on", "errors,missing"});
  EXPECT_EQ(unfinished.status, 65);
  EXPECT_EQ(unfinished.err, "trel-toll-tool: missing.json: No such file or directory\n");
}

TEST(RunOptionsEndToEndTest, ReportIsPutInPlaceOnlyWhenTheRunFinishes) {
  ScratchDir dir;
  write_obsolete_prices();
  std::filesystem::create_directory("sub");
  // Known content, so that a report which was replaced or cut short shows up in the comparison.
  write_file("sub/r.json", "earlier");
  const std::vector<std::string> build = {"build-matrix", "tolls.json", "--prices",
                                          "p2",           "--year",     "2025"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = build;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  // The run ends before it finishes: the earlier report stays, and no temporary file is left.
  const auto before = names_in();
  // The toll file is missing here and the alias list in the next run, so each stops with 65 at a
  // different point while a report is asked for.
  const RunResult no_toll_file =
      run_program({"build-matrix", "missing.json", "--prices", "p2", "--report", "sub/r.json"});
  EXPECT_EQ(no_toll_file.status, 65);
  const RunResult no_aliases =
      run_program({"check-prices", "--prices", "sub", "--report", "sub/r.json"});
  EXPECT_EQ(no_aliases.status, 65);
  EXPECT_EQ(read_file("sub/r.json"), "earlier");
  EXPECT_EQ(names_in(), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"), {}), 1);

  // A report that cannot be created or put in place is fatal; what stood there stays.
  std::filesystem::create_directories("taken.json/inside");
  struct Case {
    std::string path;
    std::string err;
  };
  // The first path has no parent directory; the second is itself a directory, and the entry inside
  // it lets the checks after the loop see that it was left whole.
  const Case failures[] = {
      {"missing/r.json",
       "trel-toll-tool: missing/r.json: Unable to write file: No such file or directory\n"},
      {"taken.json", "trel-toll-tool: taken.json: Unable to write file: Is a directory\n"},
  };
  for (const Case& c : failures) {
    const RunResult run = run_program(with({"--report", c.path, "--fail-on", "missing"}));
    // The fixture has missing prices and --fail-on asks about them, yet the status is 101 and not
    // 1, and the message has no count line: the failed write takes precedence.
    EXPECT_EQ(run.status, 101) << c.path;
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(std::filesystem::is_directory("taken.json/inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("taken.json"), {}), 1);

  // A finished run replaces the earlier report with its own, beside it.
  const RunResult run = run_program(with({"-q", "--report=sub/r.json"}));
  // Missing and obsolete prices alone do not fail a run; without --fail-on it ends with 0.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string report = read_file("sub/r.json");
  EXPECT_TRUE(report.starts_with("{\n  \"report_version\": 1,\n")) << report;
  EXPECT_TRUE(contains(report, "\n  \"year\": 2025,\n")) << report;
  EXPECT_TRUE(contains(report, "\n    \"directory\": \"p2\",\n")) << report;
  EXPECT_TRUE(contains(report, R"({"entry": "A", "exit": "B", "old": 4.0, "new": 4.08})"))
      << report;
  EXPECT_TRUE(report.ends_with("\n}\n")) << report;
  // Still a single entry: the new report took the place of the old one and left no temporary file
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"), {}), 1);
}
