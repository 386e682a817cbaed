/*
 * Runs the built program with little or malformed input and pins its exact output and exit status:
 * 64 for a command line it cannot use, 65 when the alias list cannot be read, 101 for text that is
 * not UTF-8. The tests work in a ScratchDir and write at most an alias list, so a load that
 * succeeds finds no price directories.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

// Absent price directories are reported but do not stop the load. The text is compared whole, so
// the order of the loading steps matters too.
constexpr std::string_view empty_load =
    "Loading flat prices\n"
    "Directory prices/flat not found\n"
    "Loading matrix Car\n"
    "Directory prices/matrix/car not found\n"
    "Loading matrix Motorcycle\n"
    "Directory prices/matrix/motorcycle not found\n"
    "Loading triangle matrix\n"
    "Directory prices/triangle/car not found\n"
    "Loading triangle matrix\n"
    "Directory prices/triangle/motorcycle not found\n"
    "Price loader audit : Loaded 0 cars and 0 motorcycles\n";

}  // namespace

TEST(EndToEndTest, IncompleteOrUnknownCommandLinePrintsUsageAndExits64) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // Commands match exactly: a capital letter, a lost letter or a trailing space makes them
  // unknown, and a valid command in second place does not help.
  const std::vector<std::vector<std::string>> command_lines = {
      {},
      {"get-prices"},
      {"build-matrix"},
      {"Check-prices"},
      {"check-price"},
      {"check-prices "},
      {""},
      {"unknown", "check-prices"},
  };
  for (const auto& args : command_lines) {
    const RunResult run = run_program(args);
    // An empty command line has no args[0] to show.
    const std::string shown = args.empty() ? "(none)" : "\"" + args[0] + "\"";
    EXPECT_EQ(run.status, 64) << "command: " << shown;
    EXPECT_EQ(run.out, usage_text) << "command: " << shown;
    EXPECT_EQ(run.err, "") << "command: " << shown;
  }
}

TEST(EndToEndTest, HelpPrintsUsageAndExits0) {
  ScratchDir dir;
  for (const std::string word : {"help", "-h", "--help"}) {
    const RunResult run = run_program({word});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.out, usage_text) << word;
  }
}

TEST(EndToEndTest, ArgumentThatIsNotUtf8IsFatalBeforeAnythingIsLoaded) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // The byte 0xFF never occurs in UTF-8. Arguments count from 1 after the program's name, so this
  // one is number 2.
  const RunResult run = run_program({"get-prices", "bad \xFF name"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "trel-toll-tool: argument 2 is not valid UTF-8\n");
}

TEST(EndToEndTest, CheckPricesWithOnlyAnAliasListReportsAnEmptyLoad) {
  ScratchDir dir;
  write_file("prices/alias.csv", "NORTH GATE,NORTHGATE\nno comma here\n");
  const RunResult run = run_program({"check-prices", "ignored", "too"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Invalid alias line no comma here\n" + std::string(empty_load) +
                         "Price service loaded : PriceService : nb-prices=0\n");
  EXPECT_EQ(run.err, "");
}

TEST(EndToEndTest, GetPricesForAnUnknownStationPrintsOnlyItsHeading) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  const RunResult run = run_program({"get-prices", "North Gate", "ignored"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string(empty_load) + "Getting prices for North Gate\n");
}

TEST(EndToEndTest, MissingAliasListEndsTheRunWithStatus65) {
  ScratchDir dir;
  for (const std::string command : {"check-prices", "get-prices", "build-matrix"}) {
    // The extra argument is needed: without it, get-prices and build-matrix would print the usage
    // and exit with 64.
    const RunResult run = run_program({command, "argument"});
    EXPECT_EQ(run.status, 65) << command;
    EXPECT_EQ(run.out, "Unable to proceed : cannot read alias file prices/alias.csv\n") << command;
    EXPECT_EQ(run.err, "") << command;
  }
  write_file("prices/alias.csv/inside", "a directory is no alias list");
  EXPECT_EQ(run_program({"check-prices"}).status, 65);
}

TEST(EndToEndTest, AliasLineThatIsNotUtf8IsFatal) {
  ScratchDir dir;
  write_file("prices/alias.csv", "ok line\nA,B\n\xC3\x28,X\n");
  const RunResult run = run_program({"check-prices"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "Invalid alias line ok line\n");
  EXPECT_EQ(run.err, "trel-toll-tool: prices/alias.csv:3: stream did not contain valid UTF-8\n");
}
