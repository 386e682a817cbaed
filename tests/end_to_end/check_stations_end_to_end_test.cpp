#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "end_to_end/fixtures.hpp"
#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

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
  EXPECT_NE(report.find(R"({"section_id": "Jallieu Bourgoin", "normal_form": "JALLIEU BOURGOIN", )"
                        R"("suggestions": ["BOURGOIN JALLIEU"]})"),
            std::string::npos)
      << report;
  EXPECT_NE(read_file("v.html").find(R"(JALLIEU BOURGOIN</span> <span class="suggestions">)"
                                     R"((maybe BOURGOIN JALLIEU)</span>)"),
            std::string::npos);

  // The alias lines, appended to the alias list, match what they name.
  write_file("prices/alias.csv", "BOURGOIN,BOURGOIN JALLIEU\n" + std::string(fixture_alias_lines));
  const RunResult aliased = run_program({"check-stations", "tolls.json"});
  EXPECT_EQ(aliased.status, 0);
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
  EXPECT_EQ(built.out, run_program({"build-matrix", "tolls.json"}).out);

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
  write_file("broken.json", R"({"tolls": [)");
  for (const std::string path : {"missing.json", "broken.json"}) {
    const RunResult run = run_program({"check-stations", path, "--report", "r.json"});
    EXPECT_EQ(run.status, 65) << path;
    EXPECT_EQ(run.out, std::string(fixture_load) + "Checking stations of " + path +
                           "\nFailed to load toll file " + path + "\n");
    EXPECT_TRUE(run.err.starts_with("trel-toll-tool: ")) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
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
  EXPECT_NE(run.out.find("\nFound 191 unmatched stations in 150 tolls\n"), std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("VIENNE NORD 149,VIENNE NORD\n")) << run.out;
}
