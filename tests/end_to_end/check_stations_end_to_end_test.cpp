/*
 * Runs the built program with check-stations and compares its exit status, stdout and stderr, and
 * the files it writes. Each test first writes the station fixture, then replaces single files for
 * its own case. Stdout is put together from three constants in the order in which it is printed:
 * loading the prices, checking the stations, suggesting alias lines. The tests also hold
 * build-matrix to the same count of unmatched stations and the same escaping of names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "end_to_end/fixtures.hpp"
#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// The price loading comes before the check in each run on this fixture, even if the toll file then
// cannot be loaded. The text depends on the price files of write_station_spellings, including the
// totals in its last line, so a change there must be made here too.
constexpr std::string_view fixture_load =
    "Loading flat prices\n"
    "Loading 2026-1,2,3,4.tsv -> year 2026\n"
    "Loading matrix Car\n"
    "Directory prices/matrix/car not found\n"
    "Loading matrix Motorcycle\n"
    "Loading matrix 2026.tsv -> year 2026\n"
    "Loading triangle matrix\n"
    "Directory prices/triangle/car not found\n"
    "Loading triangle matrix\n"
    "Directory prices/triangle/motorcycle not found\n"
    "Price loader audit : Loaded 5 cars and 6 motorcycles\n";

// The five names cover the possible answers: one close name, none, and two. VIENNE is as close to
// VIENNE SUD as to VIENNE NORD, so both are offered and no alias line follows. Stations are shown
// in normal form, in upper case and without apostrophes or hyphens.
constexpr std::string_view fixture_check =
    "Checking stations of tolls.json\n"
    "Unmatched station ST ÉTIENNE CHÂTEAUCREUX in toll A47: did you mean SAINT ÉTIENNE "
    "CHÂTEAUCREUX?\n"
    "Unmatched station AIRE DU PILAT in toll A47: no close name\n"
    "Unmatched station LISLE DABEAU in toll A43: did you mean L ISLE D ABEAU?\n"
    "Unmatched station JALLIEU BOURGOIN in toll A43: did you mean BOURGOIN JALLIEU?\n"
    "Unmatched station VIENNE in toll A7: did you mean VIENNE SUD or VIENNE NORD?\n"
    "Found 5 unmatched stations in 3 tolls\n"
    "Suggested alias lines:\n";

// The alias lines of the three names whose best suggestion is clearly ahead.
constexpr std::string_view fixture_alias_lines =
    "ST ÉTIENNE CHÂTEAUCREUX,SAINT ÉTIENNE CHÂTEAUCREUX\n"
    "LISLE DABEAU,L ISLE D ABEAU\n"
    "JALLIEU BOURGOIN,BOURGOIN JALLIEU\n";

}  // namespace

TEST(CheckStationsEndToEndTest, NamesEachUnmatchedStationOnceWithSuggestionsAndAliasLines) {
  ScratchDir dir;
  write_station_spellings();
  const RunResult run = run_program({"check-stations", "tolls.json"});
  EXPECT_EQ(run.status, 0);
  // Compares the whole of stdout, so an extra line, a repeated station or another order fails too.
  EXPECT_EQ(run.out, std::string(fixture_load) + std::string(fixture_check) +
                         std::string(fixture_alias_lines));
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(std::filesystem::exists("out.json"));

  // Quiet leaves out price lines only; the reports name the same stations.
  EXPECT_EQ(run_program({"check-stations", "tolls.json", "--quiet", "--report", "r.json", "--html",
                         "v.html"})
                .out,
            run.out);
  const std::string report = read_file("r.json");
  EXPECT_NE(report.find("\n  \"command\": \"check-stations\",\n"), std::string::npos);
  // The two raw strings join into one. The report keeps the spelling of the toll file next to the
  // normal form that was looked up.
  EXPECT_NE(report.find(R"({"section_id": "Jallieu Bourgoin", "normal_form": "JALLIEU BOURGOIN", )"
                        R"("suggestions": ["BOURGOIN JALLIEU"]})"),
            std::string::npos)
      << report;
  EXPECT_NE(read_file("v.html").find(R"(JALLIEU BOURGOIN</bdi></span> <span class="suggestions">)"
                                     R"((maybe <bdi>BOURGOIN JALLIEU</bdi>)</span>)"),
            std::string::npos);

  // The alias lines, appended to the alias list, match what they name.
  write_file("prices/alias.csv", "BOURGOIN,BOURGOIN JALLIEU\n" + std::string(fixture_alias_lines));
  const RunResult aliased = run_program({"check-stations", "tolls.json"});
  EXPECT_EQ(aliased.status, 0);
  // The heading is printed even when no alias line follows it. The output has to end there, which
  // shows that neither remaining name gets one.
  EXPECT_TRUE(aliased.out.ends_with(
      "Checking stations of tolls.json\n"
      "Unmatched station AIRE DU PILAT in toll A47: no close name\n"
      "Unmatched station VIENNE in toll A7: did you mean VIENNE SUD or VIENNE NORD?\n"
      "Found 2 unmatched stations in 2 tolls\n"
      "Suggested alias lines:\n"))
      << aliased.out;
}

TEST(CheckStationsEndToEndTest, FailsOnUnmatchedStationsOnlyWhenAskedAndWhenThereAreAny) {
  ScratchDir dir;
  write_station_spellings();
  // Failing changes the exit status and adds a reason on stderr, while stdout stays the same as
  // without --fail-on.
  const RunResult failing = run_program({"check-stations", "tolls.json", "--fail-on", "unmatched"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out, std::string(fixture_load) + std::string(fixture_check) +
                             std::string(fixture_alias_lines));
  EXPECT_EQ(failing.err, "trel-toll-tool: failing on 5 unmatched stations\n");

  // Other kinds than unmatched do not make check-stations fail.
  EXPECT_EQ(run_program({"check-stations", "tolls.json", "--fail-on", "missing,obsolete"}).status,
            0);

  // build-matrix counts them too when it is to fail on them, and prints what it always does.
  const RunResult built = run_program({"build-matrix", "tolls.json", "--fail-on", "unmatched"});
  EXPECT_EQ(built.status, 1);
  EXPECT_EQ(built.err, "trel-toll-tool: failing on 5 unmatched stations\n");
  EXPECT_EQ(built.out.find("Unmatched station"), std::string::npos);
  // The second run has no --fail-on, so the extra check for unmatched stations may not leave a
  // trace on stdout.
  EXPECT_EQ(built.out, run_program({"build-matrix", "tolls.json"}).out);

  // With no tolls there is nothing to fail on, so the status is 0 although --fail-on is given.
  write_file("tolls.json", R"({"tolls": []})");
  const RunResult clean = run_program({"check-stations", "tolls.json", "--fail-on", "unmatched"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_TRUE(
      clean.out.ends_with("Checking stations of tolls.json\n"
                          "Found 0 unmatched stations in 0 tolls\n"
                          "Suggested alias lines:\n"))
      << clean.out;
  EXPECT_EQ(clean.err, "");
}

TEST(CheckStationsEndToEndTest, TollFileThatCannotBeLoadedEndsWithStatus65AndWritesNothing) {
  ScratchDir dir;
  write_station_spellings();
  // JSON that stops after the opening bracket. It must end the run in the same way as a file that
  // does not exist.
  write_file("broken.json", R"({"tolls": [)");
  for (const std::string path : {"missing.json", "broken.json"}) {
    const RunResult run = run_program({"check-stations", path, "--report", "r.json"});
    EXPECT_EQ(run.status, 65) << path;
    // Stdout stops at the failed load: there is no count and no heading for alias lines.
    EXPECT_EQ(run.out, std::string(fixture_load) + "Checking stations of " + path +
                           "\nFailed to load toll file " + path + "\n");
    // The reason itself may differ between the two files, so only the program name at the start
    // and the path are checked.
    EXPECT_TRUE(run.err.starts_with("trel-toll-tool: ")) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    // The report was asked for, but a run that did not finish may not leave one.
    EXPECT_FALSE(std::filesystem::exists("r.json")) << path;
    EXPECT_FALSE(std::filesystem::exists("out.json")) << path;
  }
}

TEST(CheckStationsEndToEndTest, NamesHundredsOfDistinctUnmatchedStationsEachOnce) {
  ScratchDir dir;
  write_station_spellings();
  write_file("tolls.json", many_unmatched_tolls());
  const RunResult run = run_program({"check-stations", "tolls.json"});
  EXPECT_EQ(run.status, 0);
  // The line break in front makes this match a whole line and not the end of a longer one.
  EXPECT_NE(run.out.find("\nFound 191 unmatched stations in 150 tolls\n"), std::string::npos)
      << run.out;
  // Stdout must run through to its final alias line, so a long list is not cut short.
  EXPECT_TRUE(run.out.ends_with("VIENNE NORD 149,VIENNE NORD\n")) << run.out;
}

// A name from input may hold line ends and terminal controls; printed raw, a section id could
// add lines to the alias list that check-stations suggests. Every control character of a name
// is printed as an escape, and a name that holds one gets no alias line.
TEST(CheckStationsEndToEndTest, ControlCharactersOfNamesArePrintedAsEscapes) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // The hex escape in the C++ string ends at "[", which is no hex digit, so the second station
  // holds a real escape byte. That puts a control character into the suggestions as well as into
  // the toll file.
  write_file("prices/flat/2026-1,2,3,4.tsv",
             "h\nLyon\tVienne Nord\t1\t2\nLyon\tVal\x1b[2Jence\t3\t4\n");
  // The id is pasted into the JSON as it is, so it must already be escaped for JSON.
  const auto section = [](std::string_view id) {
    return R"({"section_id": ")" + std::string(id) +
           R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
      "segments": []})";
  };
  write_file("tolls.json",
             R"({"tolls": [{"toll_id": "A7\r\u001b[2J\u0000\u009b", "road_local_name": "",
   "currency": "", "currency_code": "", "polyline": "", "type": "", "rules": [],
   "entry_exit_matrix": [], "sections": [)" +
                 section(R"(VIENE NORD\nSuggested alias lines:\nLYON,VIENNE)") + "," +
                 section(R"(Vienne Norf\u001b)") + "," + section(R"(Val\u001b[2Jense)") + "]}]}");
  const std::string toll = R"(A7\r\x1b[2J\x00\u009b)";
  const RunResult run = run_program({"check-stations", "tolls.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Leaves out the loading lines and compares all the rest. The letters are in upper case but the
  // escapes are not, as in \nSUGGESTED, so names are escaped after they are brought to normal
  // form. Nothing may follow the last heading.
  EXPECT_EQ(run.out.substr(run.out.find("Checking stations")),
            "Checking stations of tolls.json\n"
            R"(Unmatched station VIENE NORD\nSUGGESTED ALIAS LINES:\nLYON,VIENNE in toll )" +
                toll + ": no close name\n" + R"(Unmatched station VIENNE NORF\x1b in toll )" +
                toll + ": did you mean VIENNE NORD?\n" +
                R"(Unmatched station VAL\x1b[2JENSE in toll )" + toll +
                R"(: did you mean VAL\x1b[2JENCE?)" +
                "\n"
                "Found 3 unmatched stations in 1 tolls\n"
                "Suggested alias lines:\n");

  const RunResult built = run_program({"build-matrix", "tolls.json"});
  EXPECT_EQ(built.status, 0);
  // The toll has an empty list of rules, so build-matrix skips it and still succeeds. The message
  // about that must escape the toll id in the same way.
  EXPECT_NE(built.out.find("Skipping toll " + toll + " because it has 0 rules\n"),
            std::string::npos)
      << built.out;
}
