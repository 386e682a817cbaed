/*
 * Runs the program on command lines that end before any real work: usage errors, help and the
 * version. Usage errors and help are tried in a scratch directory that holds valid input and an
 * earlier out.json, so an unchanged out.json and an unchanged list of names show that nothing ran.
 * Each run is judged by its exit status, standard output and standard error together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// A working directory where any command could run and write: prices, a toll file and an
// earlier out.json.
void write_runnable_directory() {
  write_file("prices/alias.csv", "");
  write_file("prices/flat/2024-1,2,3,4.tsv", "entry\texit\tcar\tmotorcycle\nA\tB\t1,00\t0,50\n");
  write_file("tolls.json", "{\"tolls\": []}");
  write_file("out.json", "earlier");
}

// Compared whole with names_in(), so an extra name such as r.json, the report that several cases
// ask for, fails the test.
const std::vector<std::string> runnable_names = {"out.json", "prices", "tolls.json"};

}  // namespace

TEST(CommandLineEndToEndTest, UsageErrorsExit64BeforeAnythingIsLoadedOrWritten) {
  ScratchDir dir;
  write_runnable_directory();
  const std::string usage(usage_text);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // An unknown or inapplicable option prints the usage text on standard output; a known option
  // with a bad or absent value leaves it empty. Short forms are reported under their long names,
  // as -q is under --quiet.
  const Case cases[] = {
      {{"build-matrix", "tolls.json", "--report", "r.json", "--foo"},
       usage,
       "trel-toll-tool: unknown option --foo\n"},
      {{"--bar=1", "check-prices"}, usage, "trel-toll-tool: unknown option --bar\n"},
      {{"--year", "2020", "check-prices", "--report", "r.json"},
       usage,
       "trel-toll-tool: option --year does not apply to check-prices\n"},
      {{"get-prices", "A", "-q"},
       usage,
       "trel-toll-tool: option --quiet does not apply to get-prices\n"},
      {{"build-matrix", "tolls.json", "--report", "r.json", "--year", "abc"},
       "",
       "trel-toll-tool: option --year: abc is not a year from 1 to 9999\n"},
      {{"build-matrix", "tolls.json", "--report", "r.json", "-o"},
       "",
       "trel-toll-tool: option --output needs a value\n"},
      {{"check-prices", "--report", "r.json", "--fail-on", "missing,all"},
       "",
       "trel-toll-tool: option --fail-on: all is not one of errors, missing, obsolete, unmatched\n"},
      {{"build-matrix", "tolls.json", "-j", "0"},
       "",
       "trel-toll-tool: option --jobs: 0 is not a whole number from 1 up\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program(c.args);
    EXPECT_EQ(run.status, 64) << c.err;
    EXPECT_EQ(run.out, c.out) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(read_file("out.json"), "earlier") << c.err;
    EXPECT_EQ(names_in(), runnable_names) << c.err;
  }
}

TEST(CommandLineEndToEndTest, HelpAfterACommandPrintsTheOptionsAndRunsNothing) {
  ScratchDir dir;
  write_runnable_directory();
  // The year abc and the option --unknown would each be a usage error without the help word, so
  // status 0 shows that help wins wherever it stands.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check-prices", "--help"},
           {"build-matrix", "tolls.json", "--year", "abc", "-h", "--report", "r.json"},
           {"--unknown", "help", "get-prices"}}) {
    const RunResult run = run_program(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_TRUE(run.out.starts_with(std::string(usage_text) + "\nCommands:\n")) << run.out;
    EXPECT_NE(run.out.find("\n  --fail-on LIST "), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "") << args[0];
    EXPECT_EQ(read_file("out.json"), "earlier") << args[0];
    EXPECT_EQ(names_in(), runnable_names) << args[0];
  }
}

TEST(CommandLineEndToEndTest, VersionPrintsTheProjectVersion) {
  ScratchDir dir;
  const RunResult run = run_program({"build-matrix", "--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "trel-toll-tool " TREL_TOLL_TOOL_VERSION "\n");
  EXPECT_EQ(run.err, "");
}
