/*
 * Runs the program in scratch directories and compares its exit status, standard output, standard
 * error and written files with what is expected. Several build-matrix tests share one fixture,
 * whose load report, matrix report and out.json are spelled out as constants; a change to its
 * prices or tolls must be carried into them. The statuses tell failures apart: 64 for a bad
 * command line, 65 for a missing alias list or a toll file that cannot be loaded, and 101 for
 * fatal errors such as an argument that is not UTF-8 or a failed write.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// What a run reports while loading a price directory that holds only its alias list: absent
// subdirectories are named and passed over, and the run goes on with 0 prices.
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

// The usage text goes to standard output and the reason to standard error. A suggestion is made
// for a wrong case, a missing letter, a trailing space or a single dash; an empty word, or one
// with a space, is shown in quotes.
TEST(EndToEndTest, IncompleteOrUnknownCommandLinePrintsUsageAndTheReasonAndExits64) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "trel-toll-tool: no command given (--help lists them)\n"},
      {{"get-prices"}, "trel-toll-tool: get-prices needs the name of an entry station\n"},
      {{"build-matrix"}, "trel-toll-tool: build-matrix needs a toll file\n"},
      {{"Check-prices"},
       "trel-toll-tool: unknown command Check-prices (did you mean check-prices?)\n"},
      {{"check-price"},
       "trel-toll-tool: unknown command check-price (did you mean check-prices?)\n"},
      {{"check-prices "},
       "trel-toll-tool: unknown command \"check-prices \" (did you mean check-prices?)\n"},
      {{""}, "trel-toll-tool: unknown command \"\"\n"},
      {{"unknown", "check-prices"}, "trel-toll-tool: unknown command unknown\n"},
      {{"-help"}, "trel-toll-tool: unknown option -help (did you mean --help?)\n"},
      // A word is shown with its control characters as escapes.
      {{"build\x1bmatrix\n"},
       "trel-toll-tool: unknown command build\\x1bmatrix\\n (did you mean build-matrix?)\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program(c.args);
    EXPECT_EQ(run.status, 64) << c.err;
    EXPECT_EQ(run.out, usage_text) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(EndToEndTest, HelpPrintsUsageCommandsAndOptionsAndExits0) {
  ScratchDir dir;
  for (const std::string word : {"help", "-h", "--help"}) {
    const RunResult run = run_program({word});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_TRUE(run.out.starts_with(std::string(usage_text) + "\nCommands:\n")) << run.out;
    EXPECT_NE(run.out.find("\n  check-stations <toll-file.json> "), std::string::npos) << word;
    EXPECT_NE(run.out.find("\n  --no-progress "), std::string::npos) << word;
    EXPECT_EQ(run.err, "") << word;
  }
}

TEST(EndToEndTest, ArgumentThatIsNotUtf8IsFatalBeforeAnythingIsLoaded) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // Arguments are counted from 1 with the command itself as the first, so the bad name is argument
  // 2. The byte FF occurs in no UTF-8 text.
  const RunResult run = run_program({"get-prices", "bad \xFF name"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "trel-toll-tool: argument 2 is not valid UTF-8\n");
  // Help wins over it, as over every other problem of the command line.
  const RunResult help = run_program({"get-prices", "bad \xFF name", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(std::string(usage_text) + "\nCommands:\n")) << help.out;
  EXPECT_EQ(help.err, "");
}

// Words of the command line and names of files reach standard error and standard output with
// their control characters as escapes, like every name from input.
TEST(EndToEndTest, ControlCharactersOfArgumentsAndFileNamesArePrintedAsEscapes) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_end;
    std::string err;
  };
  // The two usage errors leave out_end empty, which every output ends with, so they are judged by
  // status and err.
  const Case cases[] = {
      {{"check-prices", "--fo\x1bo"}, 64, "", "trel-toll-tool: unknown option --fo\\x1bo\n"},
      {{"check-prices", "-j", "4\r"},
       64,
       "",
       "trel-toll-tool: option --jobs: 4\\r is not a whole number from 1 up\n"},
      {{"get-prices", "\x1b[2J"}, 0, "Getting prices for \\x1b[2J\n", ""},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program(c.args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_TRUE(run.out.ends_with(c.out_end)) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
  // Written only after the loop, because this file makes a load fatal and the get-prices case
  // above needs one that succeeds. The line break inside the name must come out as a backslash and
  // an n, which keeps the reason on one line.
  write_file("prices/flat/2026\n.tsv", "");
  const RunResult broken = run_program({"check-prices"});
  EXPECT_EQ(broken.status, 101);
  EXPECT_EQ(broken.err,
            "trel-toll-tool: prices/flat/2026\\n.tsv: the file name has no \"-\" before a column "
            "list\n");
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

// A name that has no price as asked but whose normal form has: the output stays, and standard
// error names the form to ask for.
TEST(EndToEndTest, GetPricesNamesTheNormalFormThatHasPrices) {
  ScratchDir dir;
  // The two rows give LYON two prices towards SAINT X, car 100 and motorcycle 50, printed in
  // hundredths. St-X becomes ST X and then, through the alias, SAINT X, which has one price, since
  // its motorcycle column is empty.
  write_file("prices/alias.csv", "ST X,SAINT X\n");
  write_file("prices/flat/2024-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\nLyon\tSaint X\t1,00\t0,50\nSt-X\tLyon\t2,00\t\n");
  struct Case {
    std::string name;
    std::string out;  // after the heading
    std::string err;
  };
  // LYON is already in normal form and gets its prices. The next three names find none as written,
  // so the hint names the form to use, quoted for a shell where it holds a space. For the last two
  // even the normal form has no price, so no hint appears.
  const Case cases[] = {
      {"LYON", "SAINT X 100\nSAINT X 50\n", ""},
      {"lyon", "",
       "trel-toll-tool: lyon has no price as written; its normal form LYON has 2 prices: ask for "
       "get-prices LYON\n"},
      {"ST X", "",
       "trel-toll-tool: ST X has no price as written; its normal form SAINT X has 1 price: ask "
       "for get-prices 'SAINT X'\n"},
      {"St-X", "",
       "trel-toll-tool: St-X has no price as written; its normal form SAINT X has 1 price: ask "
       "for get-prices 'SAINT X'\n"},
      {"NOWHERE", "", ""},
      {"nowhere", "", ""},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program({"get-prices", c.name});
    EXPECT_EQ(run.status, 0) << c.name;
    // The load report comes before the heading, so the output is cut right after the heading to
    // compare only the price lines. The ASSERT must come first: without a heading, npos plus its
    // length would be no usable position.
    const std::string heading = "Getting prices for " + c.name + "\n";
    ASSERT_NE(run.out.find(heading), std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(run.out.find(heading) + heading.size()), c.out) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
  }
}

TEST(EndToEndTest, MissingAliasListEndsTheRunWithStatus65AndItsReason) {
  ScratchDir dir;
  const std::string here = std::filesystem::current_path().string();
  // The extra word fills the place of the station or toll file, so that no command stops at a
  // usage error. For build-matrix it names a file that does not exist, yet the run ends on the
  // alias list, as prices are loaded first.
  for (const std::string command : {"check-prices", "get-prices", "build-matrix"}) {
    const RunResult run = run_program({command, "argument"});
    EXPECT_EQ(run.status, 65) << command;
    EXPECT_EQ(run.out, "Unable to proceed : cannot read alias file prices/alias.csv\n") << command;
    EXPECT_EQ(run.err, "trel-toll-tool: the working directory " + here +
                           " has no price directory prices: run the program in the directory "
                           "that holds it, or name it with --prices DIR\n")
        << command;
  }
  // Three ways for a given price directory to fail: empty exists without an alias list, file is a
  // plain file, and the last call makes alias.csv itself a directory.
  write_file("empty/prices.txt", "");
  write_file("file", "");
  write_file("aliases/alias.csv/inside", "a directory is no alias list");
  struct Case {
    std::string directory;
    std::string err;
  };
  // A relative name that does not exist is reported with the working directory it was looked up
  // in; an absolute one needs no such context.
  const Case cases[] = {
      {"p2",
       "the working directory " + here +
           " has no price directory p2: run the program in the directory that holds it, or name "
           "it with --prices DIR"},
      {here + "/none", "there is no price directory " + here + "/none: name one with --prices DIR"},
      {"file", "file is not a directory: name the price directory with --prices DIR"},
      {"empty",
       "the price directory empty has no alias list empty/alias.csv: every price directory holds "
       "one, empty if need be"},
      {"aliases", "cannot read the alias list aliases/alias.csv: Is a directory"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program({"check-prices", "--prices", c.directory});
    EXPECT_EQ(run.status, 65) << c.directory;
    EXPECT_EQ(run.out,
              "Unable to proceed : cannot read alias file " + c.directory + "/alias.csv\n");
    EXPECT_EQ(run.err, "trel-toll-tool: " + c.err + "\n");
  }
}

TEST(EndToEndTest, AliasLineThatIsNotUtf8IsFatal) {
  ScratchDir dir;
  write_file("prices/alias.csv", "ok line\nA,B\n\xC3\x28,X\n");
  const RunResult run = run_program({"check-prices"});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.out, "Invalid alias line ok line\n");
  EXPECT_EQ(run.err, "trel-toll-tool: prices/alias.csv:3: stream did not contain valid UTF-8\n");
}

namespace {

// A small working directory for build-matrix: prices of a year that is never obsolete and of
// one that always is, and a toll file of four tolls.
void write_build_matrix_fixture() {
  write_file("prices/alias.csv", "ST AVOLD,SAINT AVOLD\n");
  write_file("prices/flat/9999-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "Saint-Avold\tMetz\t2,50\t1,20\n"
             "Metz\tSaint-Avold\t2,50\t1,20\n");
  write_file("prices/matrix/car/2020.tsv",
             "X\tBoulay\n"
             "Metz\t3.10\n");
  // Each toll covers one case. A4 has two rules with entry_exit_price first and is rebuilt; B1 has
  // them in the other order and C2 has none, so both are skipped; D3 has a single rule of another
  // name, is rebuilt, and is written as an array whose values fill the fields in order. A4 also
  // carries an unknown field, whole-number coordinates and the id 18446744073709551615, the
  // largest 64-bit unsigned number, which a double could not hold exactly.
  write_file("tolls.json", R"({"tolls": [
  {"toll_id": "A4", "road_local_name": "A4", "currency": "EUR", "currency_code": "978",
   "polyline": "a\\b\"c", "type": "closed", "rules": ["entry_exit_price", "other"],
   "entry_exit_matrix": [],
   "sections": [
     {"section_id": "st-avold", "road_local_name": "A4", "section_local_name": "Saint-Avold",
      "location": [6.7, 49], "unknown": null,
      "segments": [{"permalink": "p/1", "id": 18446744073709551615, "forwards": true,
                    "fromNode": 2, "toNode": 3}]},
     {"section_id": "Metz", "road_local_name": "A4", "section_local_name": "Metz",
      "location": [6, 49.1], "segments": []},
     {"section_id": "boulay", "road_local_name": "A4", "section_local_name": "Boulay",
      "location": [6.5, 49.25], "segments": []}]},
  {"toll_id": "B1", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": ["other", "entry_exit_price"],
   "entry_exit_matrix": [{"friendly_name": "old", "matrix_prices": [[1, 2.5], []],
                          "permit_id": "P", "limit_to_vehicles": ["ANY"]}],
   "sections": []},
  {"toll_id": "C2", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": [], "entry_exit_matrix": [], "sections": []},
  ["D3", "", "", "", "", "", ["anything"], [], []]
]})");
}

// The two flat rows give 2 cars and 2 motorcycles, and the single cell of the 2020 matrix gives
// the third car.
constexpr std::string_view fixture_load =
    "Loading flat prices\n"
    "Loading 9999-1,2,3,4.tsv -> year 9999\n"
    "Loading matrix Car\n"
    "Loading matrix 2020.tsv -> year 2020\n"
    "Loading matrix Motorcycle\n"
    "Directory prices/matrix/motorcycle not found\n"
    "Loading triangle matrix\n"
    "Directory prices/triangle/car not found\n"
    "Loading triangle matrix\n"
    "Directory prices/triangle/motorcycle not found\n"
    "Price loader audit : Loaded 3 cars and 2 motorcycles\n";

// A4 has three sections and so 3 x 2 = 6 ordered pairs for each vehicle. Cars: three found, of
// which the one from 2020 is also counted as obsolete, and three not found; motorcycles: two found
// and four not found. D3 has no sections, so its counts are zero.
constexpr std::string_view fixture_report =
    "Building matrix for tolls.json\n"
    "Loaded toll file tolls.json containing 4 toll\n"
    "Updating toll matrix for A4\n"
    "Unknown price for Car SAINT AVOLD->BOULAY\n"
    "Price is obsolete (from 2020) for Car METZ->BOULAY, please update file 2020.tsv\n"
    "Unknown price for Car BOULAY->SAINT AVOLD\n"
    "Unknown price for Car BOULAY->METZ\n"
    "Unknown price for Motorcycle SAINT AVOLD->BOULAY\n"
    "Unknown price for Motorcycle METZ->BOULAY\n"
    "Unknown price for Motorcycle BOULAY->SAINT AVOLD\n"
    "Unknown price for Motorcycle BOULAY->METZ\n"
    "Car        : Found 3 prices, 1 obsolete, 3 not found\n"
    "Motocycles : Found 2 prices, 0 obsolete, 4 not found\n"
    "Updating toll matrix for B1\n"
    "Skipping toll B1 because it has 2 rules\n"
    "Updating toll matrix for C2\n"
    "Skipping toll C2 because it has 0 rules\n"
    "Updating toll matrix for D3\n"
    "Car        : Found 0 prices, 0 obsolete, 0 not found\n"
    "Motocycles : Found 0 prices, 0 obsolete, 0 not found\n"
    "Wrote out.json\n";

// In matrix_prices a row is an entry and a column an exit, both in section order: 3.1 in the
// second row and third column is Metz to Boulay, used although obsolete. The diagonal and unknown
// prices are 0.0. Skipped tolls keep their former matrix, as B1 does down to its empty row. The
// unknown field of A4 is gone, 49 is written as 49.0, and no line break follows the last brace.
constexpr std::string_view fixture_out_json = R"({
  "tolls": [
    {
      "toll_id": "A4",
      "road_local_name": "A4",
      "currency": "EUR",
      "currency_code": "978",
      "polyline": "a\\b\"c",
      "type": "closed",
      "rules": [
        "entry_exit_price",
        "other"
      ],
      "entry_exit_matrix": [
        {
          "friendly_name": "Car",
          "matrix_prices": [
            [
              0.0,
              2.5,
              0.0
            ],
            [
              2.5,
              0.0,
              3.1
            ],
            [
              0.0,
              0.0,
              0.0
            ]
          ],
          "permit_id": "",
          "limit_to_vehicles": [
            "PRIVATE",
            "TAXI",
            "EV"
          ]
        },
        {
          "friendly_name": "Motorcycle",
          "matrix_prices": [
            [
              0.0,
              1.2,
              0.0
            ],
            [
              1.2,
              0.0,
              0.0
            ],
            [
              0.0,
              0.0,
              0.0
            ]
          ],
          "permit_id": "",
          "limit_to_vehicles": [
            "MOTORCYCLE"
          ]
        }
      ],
      "sections": [
        {
          "section_id": "st-avold",
          "road_local_name": "A4",
          "section_local_name": "Saint-Avold",
          "location": [
            6.7,
            49.0
          ],
          "segments": [
            {
              "permalink": "p/1",
              "id": 18446744073709551615,
              "forwards": true,
              "fromNode": 2,
              "toNode": 3
            }
          ]
        },
        {
          "section_id": "Metz",
          "road_local_name": "A4",
          "section_local_name": "Metz",
          "location": [
            6.0,
            49.1
          ],
          "segments": []
        },
        {
          "section_id": "boulay",
          "road_local_name": "A4",
          "section_local_name": "Boulay",
          "location": [
            6.5,
            49.25
          ],
          "segments": []
        }
      ]
    },
    {
      "toll_id": "B1",
      "road_local_name": "",
      "currency": "",
      "currency_code": "",
      "polyline": "",
      "type": "",
      "rules": [
        "other",
        "entry_exit_price"
      ],
      "entry_exit_matrix": [
        {
          "friendly_name": "old",
          "matrix_prices": [
            [
              1.0,
              2.5
            ],
            []
          ],
          "permit_id": "P",
          "limit_to_vehicles": [
            "ANY"
          ]
        }
      ],
      "sections": []
    },
    {
      "toll_id": "C2",
      "road_local_name": "",
      "currency": "",
      "currency_code": "",
      "polyline": "",
      "type": "",
      "rules": [],
      "entry_exit_matrix": [],
      "sections": []
    },
    {
      "toll_id": "D3",
      "road_local_name": "",
      "currency": "",
      "currency_code": "",
      "polyline": "",
      "type": "",
      "rules": [
        "anything"
      ],
      "entry_exit_matrix": [
        {
          "friendly_name": "Car",
          "matrix_prices": [],
          "permit_id": "",
          "limit_to_vehicles": [
            "PRIVATE",
            "TAXI",
            "EV"
          ]
        },
        {
          "friendly_name": "Motorcycle",
          "matrix_prices": [],
          "permit_id": "",
          "limit_to_vehicles": [
            "MOTORCYCLE"
          ]
        }
      ],
      "sections": []
    }
  ]
})";

// Names in the working directory other than the test's own files: a temporary file left
// behind by a failed write would show here.
std::vector<std::string> stray_files() {
  // Directory order is unspecified, so the result can be compared as it stands only while at most
  // one name is expected.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "prices" && name != "tolls.json" && name != "out.json") {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

TEST(EndToEndTest, BuildMatrixRebuildsTollsReportsAndWritesOutJson) {
  ScratchDir dir;
  write_build_matrix_fixture();
  // The second run finds the out.json of the first in place and must replace it with the same text
  // and print the same report.
  for (int run_number = 1; run_number <= 2; ++run_number) {
    const RunResult run = run_program({"build-matrix", "tolls.json", "ignored"});
    EXPECT_EQ(run.status, 0) << "run " << run_number;
    EXPECT_EQ(run.out, std::string(fixture_load) + std::string(fixture_report))
        << "run " << run_number;
    EXPECT_EQ(run.err, "") << "run " << run_number;
    EXPECT_EQ(read_file("out.json"), fixture_out_json) << "run " << run_number;
  }
  EXPECT_EQ(stray_files(), std::vector<std::string>{});
}

TEST(EndToEndTest, BuildMatrixOnAnEmptyTollFileWritesAnEmptyList) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("tolls.json", "{\"tolls\": []}");
  const RunResult run = run_program({"build-matrix", "tolls.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, std::string(empty_load) +
                         "Building matrix for tolls.json\n"
                         "Loaded toll file tolls.json containing 0 toll\n"
                         "Wrote out.json\n");
  EXPECT_EQ(read_file("out.json"), "{\n  \"tolls\": []\n}");
}

TEST(EndToEndTest, TollFileThatCannotBeLoadedEndsWithStatus65AndWritesNothing) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // The list breaks off at the closing brace, the twelfth character, hence column 12.
  write_file("broken.json", "{\"tolls\": [}");
  // The literal is split so that the a of age is not read as another hex digit of the escape. The
  // byte E9 is the 26th of the line, hence column 26.
  write_file("latin1.json",
             "{\"tolls\": [{\"toll_id\": \"P\xE9"
             "age\"}]}");
  struct Case {
    std::string path;
    std::string reason_start;
  };
  const Case cases[] = {
      {"missing.json", "trel-toll-tool: missing.json: No such file or directory\n"},
      {"broken.json", "trel-toll-tool: broken.json: line 1, column 12: "},
      {"latin1.json", "trel-toll-tool: latin1.json: line 1, column 26: not valid UTF-8\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = run_program({"build-matrix", c.path});
    EXPECT_EQ(run.status, 65) << c.path;
    // Prices are loaded before the toll file, so the whole load report comes first on standard
    // output.
    EXPECT_EQ(run.out, std::string(empty_load) + "Building matrix for " + c.path +
                           "\nFailed to load toll file " + c.path + "\n");
    EXPECT_TRUE(run.err.starts_with(c.reason_start)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists("out.json")) << c.path;
  }
}

// A toll file that is no regular file is parsed as it is read: an endless one fails at its first
// byte, under a memory cap and a time limit that reading it whole would break, and JSON piped
// in loads as from a file.
TEST(EndToEndTest, TollFileThatIsNotARegularFileIsParsedAsItStreamsIn) {
  ScratchDir dir;
  write_build_matrix_fixture();
  // sh takes the first word after its script as $0 and the others as $@. The launcher stands
  // before the program's own command line, so the script runs the program with its arguments, here
  // with tolls.json piped to its standard input.
  const std::string loads_from_pipe = "sh -c 'cat tolls.json | \"$0\" \"$@\"'";
  const RunResult piped = run_program({"build-matrix", "/dev/stdin"}, "", loads_from_pipe);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(read_file("out.json"), fixture_out_json);
  // Without this the file of the piped run would still be there for the last check of the test,
  // which wants no out.json.
  std::filesystem::remove("out.json");

  struct Case {
    std::string path;
    std::string launcher;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/zero", "", "/dev/zero: line 1, column 1: not valid JSON: syntax error"},
      {"/dev/stdin", "sh -c 'yes | \"$0\" \"$@\"'",
       "/dev/stdin: line 1, column 1: not valid JSON: syntax error"},
      {"/dev/stdin", "sh -c 'yes [ | \"$0\" \"$@\"'",
       "/dev/stdin: line 4, column 1: \"toll_id\" must be a string"},
      {"/dev/null", "", "/dev/null: line 1, column 1: not valid JSON: incomplete JSON"},
  };
  for (const Case& c : cases) {
    // A run that reads on without end is killed after 20 seconds and then fails the check for
    // status 65.
    const RunResult run =
        run_program({"build-matrix", c.path}, memory_cap(1000), "timeout -s KILL 20 " + c.launcher);
    EXPECT_EQ(run.status, 65) << c.path << " " << c.launcher;
    EXPECT_TRUE(run.out.ends_with("Failed to load toll file " + c.path + "\n")) << run.out;
    EXPECT_EQ(run.err, "trel-toll-tool: " + c.reason + "\n") << c.launcher;
  }
  EXPECT_FALSE(std::filesystem::exists("out.json"));
}

TEST(EndToEndTest, TollFileThatStartsWithAByteOrderMarkIsNamedAsSuch) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("tolls.json", "\xEF\xBB\xBF{\"tolls\": []}");
  for (const std::string launcher : {"", "sh -c 'cat tolls.json | \"$0\" \"$@\"'"}) {
    const std::string path = launcher.empty() ? "tolls.json" : "/dev/stdin";
    const RunResult run = run_program({"build-matrix", path}, "", launcher);
    EXPECT_EQ(run.status, 65) << path;
    EXPECT_EQ(run.err, "trel-toll-tool: " + path +
                           ": line 1, column 1: the file starts with a byte-order mark (U+FEFF), "
                           "which JSON does not allow\n");
  }
}

TEST(EndToEndTest, FailedWriteKeepsTheEarlierOutJsonAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  write_build_matrix_fixture();
  // A long polyline makes out.json far larger than the report, which the limit also applies to.
  std::string tolls = read_file("tolls.json");
  // The C++ literal stands for an a, two backslashes and a b, as the JSON file writes them. The
  // 100000 letters go in front, inside the polyline, so a full out.json exceeds 100000 bytes.
  tolls.insert(tolls.find("a\\\\b"), std::string(100000, 'p'));
  write_file("tolls.json", tolls);
  write_file("out.json", "earlier");
  // Dash counts the file size limit in blocks of 512 bytes: 16 blocks hold the report only.
  const RunResult limited =
      run_program({"build-matrix", "tolls.json"}, "trap '' XFSZ; ulimit -f 16");
  // The limit of 16 x 512 = 8192 bytes is far below what the polyline needs. The trap makes the
  // program inherit an ignored XFSZ signal, so the write returns an error instead of the signal
  // ending the process; status 101 and the reason depend on that.
  EXPECT_EQ(limited.status, 101);
  EXPECT_TRUE(limited.out.ends_with("Motocycles : Found 0 prices, 0 obsolete, 0 not found\n"));
  EXPECT_EQ(limited.err, "trel-toll-tool: out.json: Unable to write file: File too large\n");
  // The earlier text would be lost if out.json were truncated before the new content is complete.
  EXPECT_EQ(read_file("out.json"), "earlier");
  EXPECT_EQ(stray_files(), std::vector<std::string>{});

  std::filesystem::remove("out.json");
  // A directory of that name makes the write fail without a size limit; it must stay, with no
  // temporary file left beside it.
  std::filesystem::create_directory("out.json");
  const RunResult into_directory = run_program({"build-matrix", "tolls.json"});
  EXPECT_EQ(into_directory.status, 101);
  EXPECT_EQ(into_directory.err, "trel-toll-tool: out.json: Unable to write file: Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory("out.json"));
  EXPECT_EQ(stray_files(), std::vector<std::string>{});
}

TEST(EndToEndTest, HtmlViewShowsInputAsTextAndIsReplacedInOnePiece) {
  ScratchDir dir;
  write_build_matrix_fixture();
  std::string tolls = read_file("tolls.json");
  // find returns the first "A4", which is the toll_id, so the road_local_name fields keep theirs.
  // The length 4 includes both quotes.
  tolls.replace(tolls.find("\"A4\""), 4, "\"<script>alert(1)</script>\"");
  write_file("tolls.json", tolls);
  // Gives the report to compare with: asking for the page must not change what is printed.
  const RunResult plain = run_program({"build-matrix", "tolls.json"});
  const RunResult viewed = run_program({"build-matrix", "tolls.json", "--html", "view.html"});
  EXPECT_EQ(viewed.status, 0);
  EXPECT_EQ(viewed.out, plain.out);
  EXPECT_EQ(viewed.err, "");
  const std::string page = read_file("view.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("<h3><bdi>&lt;script&gt;alert(1)&lt;/script&gt;</bdi></h3>"),
            std::string::npos);
  // Holds for the whole page: a script element of the page itself would fail here just as one from
  // input would.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(stray_files(), std::vector<std::string>{"view.html"});

  // A run that ends early writes no page, and one that cannot put it in place ends fatally.
  write_file("view.html", "earlier");
  const RunResult unloadable = run_program({"build-matrix", "missing.json", "--html", "view.html"});
  EXPECT_EQ(unloadable.status, 65);
  EXPECT_EQ(read_file("view.html"), "earlier");
  std::filesystem::remove("view.html");
  std::filesystem::create_directory("view.html");
  const RunResult into_directory =
      run_program({"build-matrix", "tolls.json", "--html", "view.html"});
  EXPECT_EQ(into_directory.status, 101);
  EXPECT_EQ(into_directory.err,
            "trel-toll-tool: view.html: Unable to write file: Is a directory\n");
  EXPECT_EQ(stray_files(), std::vector<std::string>{"view.html"});
}

TEST(EndToEndTest, ReportThatCannotBeWrittenIsFatal) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // The shell is called directly because standard output must go to /dev/full, where every write
  // fails for lack of space. This report is short, so it may sit in a buffer until the run ends,
  // and the error must still be noticed then.
  const int raw = std::system("'" TREL_TOLL_TOOL_PATH "' check-prices >/dev/full 2>stderr.txt");
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 101);
  EXPECT_EQ(read_file("stderr.txt"),
            "trel-toll-tool: standard output: write error: No space left on device\n");
}

// A report larger than the stream's buffer and than the pieces the report is written in meets
// the full disk while it is written, in each of the ways the program writes: in pieces as it
// goes, and whole at the end of a finding. Long station names make a few hundred lines enough.
TEST(EndToEndTest, LargeReportThatCannotBeWrittenIsFatalWithTheReason) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  const std::string long_name(250, 'X');
  std::string flat = "entry\texit\tcar\tmotorcycle\n";
  // Each of the 300 rows gives a car and a motorcycle price, so get-prices A prints 600 lines of
  // more than 250 characters, over 150000 bytes against the 131072 asked for below.
  for (int i = 0; i < 300; ++i) {
    flat += "A\tEXIT " + std::to_string(i) + " " + long_name + "\t1\t2\n";
  }
  std::string sections;
  // 20 sections make 20 x 19 = 380 ordered pairs. None has a price, so the two vehicles give 760
  // lines, each with two names of more than 250 characters.
  for (int i = 0; i < 20; ++i) {
    sections += std::string(i == 0 ? "" : ",") + R"({"section_id": "S)" + std::to_string(i) + " " +
                long_name +
                R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],)"
                R"( "segments": []})";
  }
  write_file("prices/flat/2024-1,2,3,4.tsv", flat);
  write_file("tolls.json", R"({"tolls": [{"toll_id": "T", "road_local_name": "", "currency": "",)"
                           R"( "currency_code": "", "polyline": "", "type": "", "rules": ["r"],)"
                           R"( "entry_exit_matrix": [], "sections": [)" +
                               sections + "]}]}");
  // Both outputs exceed the report's pieces of 64 KiB.
  const RunResult listed = run_program({"get-prices", "A"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_GT(listed.out.size(), std::size_t{128} * 1024);
  const RunResult built = run_program({"build-matrix", "tolls.json"});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_GT(built.out.size(), std::size_t{128} * 1024);
  // Removes what the successful run wrote, so that out.json can exist below only if a failing run
  // wrote it.
  std::filesystem::remove("out.json");
  // The words are joined unquoted into a shell line, so none may hold a space or a special
  // character. build-matrix runs once with the default number of jobs and once with one.
  for (const std::string command :
       {"get-prices A", "build-matrix tolls.json", "build-matrix tolls.json --jobs 1"}) {
    const std::string line = "'" TREL_TOLL_TOOL_PATH "' " + command + " >/dev/full 2>stderr.txt";
    const int raw = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 101) << command;
    EXPECT_EQ(read_file("stderr.txt"),
              "trel-toll-tool: standard output: write error: No space left on device\n")
        << command;
    EXPECT_FALSE(std::filesystem::exists("out.json")) << command;
  }
}
