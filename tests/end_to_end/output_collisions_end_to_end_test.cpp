// Outputs that would replace an input or each other are refused before anything is loaded, and
// "-" is standard output.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// A working directory with an alias list, a flat and a matrix price file, a toll file, an
// earlier out.json, and links to some of them: `linked.json` a symbolic link to the toll file,
// `hard.json` a hard link to the matrix file, `sym.json` a symbolic link to the flat file.
void write_linked_directory() {
  // The file is empty, but it exists so that a case below can name it as an output.
  write_file("prices/alias.csv", "");
  write_file("prices/flat/2024-1,2,3,4.tsv", "entry\texit\tcar\tmotorcycle\nA\tB\t1,00\t0,50\n");
  write_file("prices/matrix/car/2024.tsv", "\tA\tB\nA\t\t1.00\n");
  // An empty list of tolls is enough for `build-matrix` to succeed, and its rebuilt form is short
  // enough to compare whole.
  write_file("tolls.json", R"({"tolls": []})");
  // The word marks the file as untouched: a run that wrote out.json would replace it.
  write_file("out.json", "earlier");
  std::filesystem::create_symlink("tolls.json", "linked.json");
  // A hard link has no target to resolve: hard.json and the matrix file are two names of one
  // inode, so comparing resolved paths would not match them. The matrix file must exist before
  // this call, whereas a symbolic link could be made ahead of its target.
  std::filesystem::create_hard_link("prices/matrix/car/2024.tsv", "hard.json");
  std::filesystem::create_symlink("prices/flat/2024-1,2,3,4.tsv", "sym.json");
}

// Every file under the working directory with its content.
std::map<std::string, std::string> contents() {
  std::map<std::string, std::string> files;
  // Directories are walked in no fixed order; the map sorts by path, so two snapshots of the same
  // files compare equal.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    // This follows symbolic links, so linked.json and sym.json are listed with the content of
    // their targets.
    if (entry.is_regular_file()) {
      files[entry.path().string()] = read_file(entry.path());
    }
  }
  return files;
}

}  // namespace

TEST(OutputCollisionsEndToEndTest, RefusesAnOutputOverAnInputOrAnotherOutputBeforeLoading) {
  ScratchDir dir;
  write_linked_directory();
  // One snapshot serves all the cases: a refused run changes nothing, so the directory is never
  // set up again.
  const std::map<std::string, std::string> before = contents();
  struct Case {
    std::vector<std::string> args;
    // The message without the program's name and the line end, which are added where it is
    // compared; it also labels a failed check.
    std::string err;
  };
  // Where two outputs share a file that is also an input, as with linked.json and tolls.json, the
  // clash between the outputs is the one reported. Neither new.json nor the directory `sub`
  // exists, so those two spellings have to match without a file to look up. `--report out.json`
  // clashes without any `-o`, since out.json is the default output.
  const Case cases[] = {
      {{"--report", "tolls.json", "build-matrix", "tolls.json"},
       "--report tolls.json would overwrite the toll file tolls.json"},
      {{"check-stations", "tolls.json", "--html", "./tolls.json"},
       "--html ./tolls.json would overwrite the toll file tolls.json"},
      {{"build-matrix", "linked.json", "--report", "tolls.json"},
       "--report tolls.json would overwrite the toll file linked.json"},
      {{"check-prices", "--report", "prices/alias.csv"},
       "--report prices/alias.csv would overwrite the alias list prices/alias.csv"},
      {{"build-matrix", "tolls.json", "-o", "prices/flat/2024-1,2,3,4.tsv"},
       "--output prices/flat/2024-1,2,3,4.tsv would overwrite a price file of prices/flat"},
      {{"check-prices", "--html", "hard.json"},
       "--html hard.json would overwrite the price file prices/matrix/car/2024.tsv"},
      {{"check-prices", "--html", "sym.json"},
       "--html sym.json would overwrite a price file of prices/flat"},
      {{"build-matrix", "tolls.json", "--report", "out.json"},
       "--output out.json and --report out.json are the same file"},
      {{"build-matrix", "tolls.json", "-o", "new.json", "--html", "sub/../new.json"},
       "--output new.json and --html sub/../new.json are the same file"},
      {{"check-stations", "tolls.json", "--report", "linked.json", "--html", "tolls.json"},
       "--report linked.json and --html tolls.json are the same file"},
      {{"check-stations", "tolls.json", "--report", "linked.json"},
       "--report linked.json would overwrite the toll file tolls.json"},
      {{"check-prices", "--report", "hard.json", "--html", "prices/matrix/car/2024.tsv"},
       "--report hard.json and --html prices/matrix/car/2024.tsv are the same file"},
      {{"build-matrix", "tolls.json", "-o", "-", "--report", "-"},
       "--output - and --report - both go to standard output"},
      {{"check-prices", "--report", "/dev/stdout", "--html", "-"},
       "--report /dev/stdout and --html - both go to standard output"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program(c.args);
    // 64 is the usage error of sysexits.h, distinct from the 101 of a run that fails after it has
    // started.
    EXPECT_EQ(run.status, 64) << c.err;
    // Loading announces itself on standard output, so empty text shows that it never began.
    EXPECT_EQ(run.out, "") << c.err;
    EXPECT_EQ(run.err, "trel-toll-tool: " + c.err + "\n");
    // Comparing whole maps also catches a file that was added, such as new.json, or one that was
    // removed.
    EXPECT_EQ(contents(), before) << c.err;
  }
}

TEST(OutputCollisionsEndToEndTest, RefusesAnOutputOverTheFileOfTheTextReport) {
  ScratchDir dir;
  write_linked_directory();
  // The program's standard output is redirected to .run-stdout.
  const RunResult run = run_program({"check-prices", "--report", ".run-stdout"});
  EXPECT_EQ(run.status, 64);
  EXPECT_EQ(run.err,
            "trel-toll-tool: --report .run-stdout is the file that standard output, the text "
            "report, goes to\n");
  // Unless the text report leaves it for an output on standard output.
  const RunResult moved = run_program({"check-prices", "--html", ".run-stdout", "--report", "-"});
  // With the text on standard error, .run-stdout receives the JSON report, so the clash is now
  // between two outputs and the message differs.
  EXPECT_EQ(moved.status, 64);
  EXPECT_EQ(moved.err, "trel-toll-tool: --report - and --html .run-stdout are the same file\n");
}

TEST(OutputCollisionsEndToEndTest, RebuildsATollFileInPlaceAndLetsOutputsShareADevice) {
  ScratchDir dir;
  write_linked_directory();
  // Compact text, so that the indented form expected below can only come from the run.
  write_file("tolls.json", "{\"tolls\":[]}");
  // The toll file is an input that `--output` may replace, while `--report tolls.json` is refused
  // above.
  const RunResult in_place = run_program({"build-matrix", "tolls.json", "-o", "tolls.json"});
  EXPECT_EQ(in_place.status, 0) << in_place.err;
  EXPECT_EQ(read_file("tolls.json"), "{\n  \"tolls\": []\n}");
  // 1 and 3 are the device numbers of /dev/null on Linux. Making a node usually takes privileges,
  // so this part comes last and may be skipped.
  if (!make_device_node("null", 1, 3)) {
    GTEST_SKIP() << "no device node can be made here";
  }
  // Two spellings of one file, which would be refused for a regular file.
  const RunResult device = run_program({"check-prices", "--report", "null", "--html", "./null"});
  EXPECT_EQ(device.status, 0) << device.err;
}

TEST(OutputCollisionsEndToEndTest, DashIsStandardOutputAndMovesTheTextReportToStandardError) {
  ScratchDir dir;
  write_linked_directory();
  const RunResult text = run_program({"build-matrix", "tolls.json", "-o", "other.json"});
  // The checks below compare with other.json and this text, so they mean nothing if this run
  // failed.
  ASSERT_EQ(text.status, 0) << text.err;
  const RunResult rebuilt = run_program({"build-matrix", "tolls.json", "-o", "-"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(rebuilt.out, read_file("other.json"));
  std::string moved_text = text.out;
  // 16 is the length of "Wrote other.json". If the line were absent, `find` would give npos and
  // `replace` would throw, failing the test.
  moved_text.replace(moved_text.find("Wrote other.json"), 16, "Wrote -");
  // Equality of the whole text shows that moving it to standard error loses and adds nothing.
  EXPECT_EQ(rebuilt.err, moved_text);
  const RunResult report = run_program({"check-prices", "--report", "-"});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_TRUE(report.out.starts_with("{\n  \"report_version\": ")) << report.out;
  EXPECT_NE(report.err.find("Price service loaded : PriceService : nb-prices=2\n"),
            std::string::npos)
      << report.err;
  // A file named "-" is written as ./-.
  const RunResult named = run_program({"check-prices", "--report", "./-"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(read_file("-").starts_with("{")) << read_file("-");
  // No run here names out.json, so `-o` must replace the default output, not add to it.
  EXPECT_EQ(read_file("out.json"), "earlier");
}
