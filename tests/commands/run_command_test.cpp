/*
 * Runs whole commands through run_command with a JSON report attached, and checks the result, the
 * report and the files left behind. Expected reports are not stored as text: the fixture's known
 * findings are handed straight to a second JsonReport, and the two files must be equal. A report
 * reaches its path by commit() after the run. The death tests cover fatal errors, which end the
 * process, and look at the directory afterwards.
 */
#include "commands/run_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/json_report.hpp"
#include "report/report_fixture.hpp"
#include "test_support.hpp"

namespace {

// Runs `run` with a JSON report to `path` alone, and commits it.
CommandResult run_with_report(const RunOptions& run, const std::string& path) {
  JsonReport report(path);
  const CommandResult result = run_command(run, report);
  EXPECT_EQ(result.fatal_error, std::nullopt);
  // A commit that succeeds returns no message. It has to come after run_command, because a report
  // whose run did not finish refuses to commit.
  EXPECT_EQ(report.commit(), std::nullopt);
  return result;
}

// The JSON report at `path` of the findings the fixture's files should give `run`.
std::string report_of_fixture_findings(const RunOptions& run, const std::string& path) {
  {
    // The inner block destroys the report before its file is read.
    JsonReport report(path);
    hand_over_fixture_run(report, run);
    EXPECT_EQ(report.commit(), std::nullopt);
  }
  return read_file(path);
}

}  // namespace

TEST(RunCommandTest, BuildMatrixFindsWhatItsFilesHoldAndCountsWhatFailOnWeighs) {
  ScratchDir dir;
  write_report_fixture();
  std::filesystem::create_directory("out");
  // One thread and four must give the same report and the same counts, so the order in which
  // threads finish may not show.
  for (const std::uint32_t threads : {1U, 4U}) {
    // Without this, the file from the round with one thread would satisfy the existence check in
    // the round with four.
    std::filesystem::remove("out/rebuilt.json");
    const CommandResult result = run_with_report(fixture_build_run(threads), "out/report.json");
    EXPECT_EQ(read_file("out/report.json"),
              report_of_fixture_findings(fixture_build_run(threads), "expected.json"))
        << threads << " threads";
    // The findings counted below do not turn the status into a failure.
    EXPECT_EQ(result.status, ExitStatus::Success);
    EXPECT_EQ(result.counts.loader_errors, 3u);
    EXPECT_EQ(result.counts.missing, 7u);
    EXPECT_EQ(result.counts.obsolete, 3u);
    EXPECT_TRUE(std::filesystem::exists("out/rebuilt.json"));
  }
}

TEST(RunCommandTest, CheckStationsFindsTheUnmatchedStationsAndWritesNoTollFile) {
  ScratchDir dir;
  write_report_fixture();
  const CommandResult result = run_with_report(fixture_check_stations_run(), "report.json");
  EXPECT_EQ(read_file("report.json"),
            report_of_fixture_findings(fixture_check_stations_run(), "expected.json"));
  EXPECT_EQ(result.status, ExitStatus::Success);
  EXPECT_EQ(result.counts.unmatched, 2u);
  EXPECT_FALSE(std::filesystem::exists("out/rebuilt.json"));
}

TEST(RunCommandTest, CheckPricesCountsTheLoaderErrors) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("prices/flat/2024-1,2,3,4.tsv", "h\nA\tB\t1\t2\n");
  const CommandResult result = run_with_report(
      RunOptions{.command = Command::CheckPrices, .year = 2025, .price_directory = "prices"},
      "report.json");
  EXPECT_EQ(result.counts.loader_errors, 0u);
}

TEST(RunCommandTest, TollFileThatCannotBeLoadedEndsTheRunUnfinished) {
  ScratchDir dir;
  write_report_fixture();
  write_file("report.json", "earlier");
  // Taken before the report exists, so a temporary file left by it would show up as an extra name
  // at the end.
  const std::vector<std::string> before = names_in();
  {
    RunOptions run = fixture_build_run();
    run.toll_file = "missing.json";
    JsonReport report("report.json");
    // Keeps the load error out of the test's own output; the text is fetched further down only to
    // end the capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_command(run, report).status, ExitStatus::DataError);
    (void)testing::internal::GetCapturedStderr();
    // The commit is refused with a message, and the report of an earlier run stays as it was.
    EXPECT_EQ(report.commit(), "report.json: Unable to write file: the run did not finish");
  }
  EXPECT_EQ(read_file("report.json"), "earlier");
  EXPECT_EQ(names_in(), before);
}

TEST(RunCommandDeathTest, FatalErrorWhileLoadingLeavesNoTemporaryFile) {
  ScratchDir dir;
  write_report_fixture();
  write_file("report.json", "earlier");
  // The column list is part of the file name. This one has two items, 1 and 2, which is a fatal
  // error and not one that is counted.
  write_file("in/flat/2024-1,2.tsv", "h\n");
  const std::vector<std::string> before = names_in();
  // The statement runs in a child process, so its exit does not end the tests. The parent then
  // sees on disk what the child left.
  EXPECT_EXIT(
      {
        JsonReport report("report.json");
        (void)run_command(fixture_build_run(), report);
      },
      testing::ExitedWithCode(101), "in/flat/2024-1,2.tsv: the column list has 2 items");
  EXPECT_EQ(read_file("report.json"), "earlier");
  EXPECT_EQ(names_in(), before);
}

TEST(RunCommandDeathTest, ReportThatCannotBeCreatedEndsTheRunBeforeTheTollFileIsWritten) {
  ScratchDir dir;
  write_report_fixture();
  // The directory for the toll file exists, so a missing out/rebuilt.json can only mean that the
  // run ended before writing it.
  std::filesystem::create_directory("out");
  // The pattern is anchored at both ends, so this one line must be all that the child writes to
  // stderr.
  EXPECT_EXIT(
      {
        JsonReport report("missing/report.json");
        (void)run_command(fixture_build_run(), report);
      },
      testing::ExitedWithCode(101),
      "^trel-toll-tool: missing/report.json: Unable to write file: No such file or directory\n$");
  EXPECT_FALSE(std::filesystem::exists("out/rebuilt.json"));
}
