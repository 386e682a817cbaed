#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "end_to_end/fixtures.hpp"
#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// A made-up station of the generated network; some names need normalizing, and every seventh
// is known to the toll file only.
std::string station(std::size_t index) {
  static const char* const forms[] = {"Gare {}", "gare-{}", "Péage d'{}", "GARE {}"};
  return fmt::format(fmt::runtime(forms[index % 4]), index);
}

// A price in hundredths, as a price file writes it: with a decimal comma or point.
std::string price_text(std::size_t hundredths, bool comma) {
  return fmt::format("{}{}{:02}", hundredths / 100, comma ? ',' : '.', hundredths % 100);
}

// A price directory whose files overlap: the same keys in several years, in files of every
// kind, so that the load order decides which price is kept, with invalid lines among them.
void write_generated_prices() {
  constexpr std::size_t stations = 60;
  std::string aliases;
  for (std::size_t i = 0; i < stations; i += 9) {
    aliases += fmt::format("GARE {},GARE {}\n", i, i + 100);
  }
  write_file("prices/alias.csv", aliases + "no comma here\n");
  const char* const flat_names[] = {"2024-1,2,3,4.tsv", "2025-2,1,4,3.tsv", "2025-1,2,3,4.tsv",
                                    "2023 old-1,2,3,4.tsv", "9999-1,2,3,4.tsv"};
  for (std::size_t f = 0; f < std::size(flat_names); ++f) {
    std::string text = "entry\texit\tcar\tmotorcycle\n";
    const bool swapped = f == 1;  // the second file has its columns the other way round
    for (std::size_t entry = f; entry < stations; entry += 2) {
      for (std::size_t exit = 0; exit < stations; exit += 1 + f) {
        const std::size_t car = 100 + 37 * entry + 11 * exit + f;
        const std::string bad = (entry + exit) % 23 == 0 ? "n/c" : price_text(car / 2, true);
        const std::string a = station(swapped ? exit : entry);
        const std::string b = station(swapped ? entry : exit);
        text += swapped ? fmt::format("{}\t{}\t{}\t{}\n", a, b, bad, price_text(car, false))
                        : fmt::format("{}\t{}\t{}\t{}\n", a, b, price_text(car, f % 2 == 0), bad);
      }
    }
    write_file("prices/flat/" + std::string(flat_names[f]), text);
  }
  for (const char* vehicle : {"car", "motorcycle"}) {
    std::string header = "X";
    for (std::size_t exit = 0; exit < stations; exit += 3) {
      header += "\t" + station(exit);
    }
    std::string matrix = header + "\n";
    for (std::size_t entry = 1; entry < stations; entry += 4) {
      matrix += station(entry);
      for (std::size_t exit = 0; exit < stations; exit += 3) {
        matrix += "\t" + price_text(200 + entry * exit % 300, true);
      }
      matrix += "\n";
    }
    write_file(fmt::format("prices/matrix/{}/2025 sud.tsv", vehicle), matrix);
    std::string triangle;
    for (std::size_t row = 0; row < 20; ++row) {
      for (std::size_t b = 0; b < row; ++b) {
        // A decimal comma is no price in a triangle file.
        triangle += price_text(300 + row * 7 + b, row == 7 && b == 3) + "\t";
      }
      triangle += station(2 * row) + "\n";
    }
    write_file(fmt::format("prices/triangle/{}/2025 A8.tsv", vehicle), triangle);
  }
}

// A toll file of `count` tolls along the generated network: most rebuilt, some skipped, some
// with a previous matrix, with a syntax error in the last toll when `broken_at_end`.
std::string generated_toll_file(std::size_t count, bool broken_at_end) {
  std::string text = "{\"tolls\": [\n";
  for (std::size_t t = 0; t < count; ++t) {
    const std::size_t sections = 2 + t * 7 % 9;
    std::string section_list;
    for (std::size_t s = 0; s < sections; ++s) {
      section_list += fmt::format(
          R"({}{{"section_id": "{}", "road_local_name": "R", "section_local_name": "S {}", )"
          R"("location": [{}.5, 45.25], "segments": [{{"permalink": "p/{}", "id": {}, )"
          R"("forwards": {}, "fromNode": 1, "toNode": 2}}]}})",
          s == 0 ? "" : ", ", station((t * 5 + s * 13) % 70), s, s, t, t * 100 + s,
          s % 2 == 0 ? "true" : "false");
    }
    const char* rules =
        t % 11 == 3 ? R"(["other", "entry_exit_price"])" : R"(["entry_exit_price"])";
    std::string previous;
    if (t % 4 == 1) {
      std::string rows;
      for (std::size_t r = 0; r < sections; ++r) {
        rows += r == 0 ? "[" : ", [";
        for (std::size_t c = 0; c < sections; ++c) {
          rows += fmt::format("{}{}", c == 0 ? "" : ", ", (r * c) % 5 == 0 ? "0" : "2.5");
        }
        rows += "]";
      }
      previous = fmt::format(R"({{"friendly_name": "Car", "matrix_prices": [{}], )"
                             R"("permit_id": "", "limit_to_vehicles": ["PRIVATE"]}})",
                             rows);
    }
    const bool broken = broken_at_end && t + 1 == count;
    text += fmt::format(
        R"({}{{"toll_id": "T{}", "road_local_name": "Road \"{}\"", "currency": "EUR", )"
        R"("currency_code": "978", "polyline": "poly\\{}", "type": "closed", "rules": {}, )"
        R"("entry_exit_matrix": [{}], "sections": [{}]{}}})",
        t == 0 ? "" : ",\n", t, t, t, rules, previous, section_list, broken ? "," : "");
  }
  return text + "\n]}\n";
}

// Everything one run wrote.
struct Written {
  RunResult run;
  std::vector<std::pair<std::string, std::string>> files{};  // every file but the inputs
};

// Runs the program with `args` and `--jobs jobs`, and gathers what it wrote, removing it.
Written run_with_jobs(std::vector<std::string> args, int jobs) {
  const std::vector<std::string> inputs = names_in();
  args.push_back("--jobs");
  args.push_back(std::to_string(jobs));
  Written written{.run = run_program(args)};
  for (const std::string& name : names_in()) {
    if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) {
      continue;
    }
    if (name != "out.json" && name != "report.json" && name != "view.html") {
      written.files.emplace_back(name, "(left behind)");
      continue;
    }
    std::string content = read_file(name);
    std::filesystem::remove(name);
    // The HTML view tells when the run started: the one thing that differs from run to run.
    if (name == "view.html") {
      static const std::regex started_at("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC");
      content = std::regex_replace(content, started_at, "(start)");
    }
    written.files.emplace_back(name, std::move(content));
  }
  return written;
}

// Runs every command line of `commands` with 1, 2, 3 and 8 threads and expects the same bytes
// each time: standard output and error, the exit status, out.json, the JSON report and the
// HTML view.
void expect_same_for_every_job_count(const std::vector<std::vector<std::string>>& commands,
                                     const std::vector<int>& statuses) {
  for (std::size_t c = 0; c < commands.size(); ++c) {
    const Written one = run_with_jobs(commands[c], 1);
    EXPECT_EQ(one.run.status, statuses[c]) << commands[c][0] << ": " << one.run.err;
    for (const int jobs : {2, 3, 8}) {
      const Written many = run_with_jobs(commands[c], jobs);
      const std::string what = fmt::format("{} with --jobs {}", fmt::join(commands[c], " "), jobs);
      EXPECT_EQ(many.run.status, one.run.status) << what;
      // Compared whole but not printed: they run to megabytes.
      EXPECT_TRUE(many.run.out == one.run.out) << what << ": standard output differs";
      EXPECT_EQ(many.run.err, one.run.err) << what;
      EXPECT_TRUE(many.files == one.files) << what << ": the files written differ";
    }
  }
}

void write_generated_network() {
  write_generated_prices();
  write_file("tolls.json", generated_toll_file(400, false));
  write_file("broken.json", generated_toll_file(400, true));
}

TEST(JobsEndToEndTest, GeneratedNetworkHasEveryKindOfFinding) {
  ScratchDir dir;
  write_generated_network();
  const Written built = run_with_jobs({"build-matrix", "tolls.json"}, 1);
  EXPECT_NE(built.run.out.find("Price is obsolete (from 2024)"), std::string::npos);
  EXPECT_NE(built.run.out.find("Unknown price for Motorcycle"), std::string::npos);
  EXPECT_NE(built.run.out.find("Invalid price for"), std::string::npos);
  EXPECT_NE(built.run.out.find("Skipping toll T3 because it has 2 rules"), std::string::npos);
}

TEST(JobsEndToEndTest, EveryCommandWritesTheSameBytesOnAnyNumberOfThreads) {
  struct Case {
    std::string_view inputs;
    std::function<void()> write_inputs;
    std::vector<std::vector<std::string>> commands;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"a generated network, its prices overlapping",
       write_generated_network,
       {{"check-prices", "--report", "report.json"},
        {"get-prices", "GARE 8"},
        {"build-matrix", "tolls.json", "--report", "report.json", "--html", "view.html"},
        {"build-matrix", "tolls.json", "--report", "report.json"},
        {"build-matrix", "tolls.json", "--quiet", "--fail-on", "unmatched"},
        {"check-stations", "tolls.json", "--report", "report.json", "--html", "view.html"},
        {"build-matrix", "broken.json", "--report", "report.json"}},
       {0, 0, 0, 0, 1, 0, 65}},
      {"a toll with a previous matrix and obsolete prices",
       write_obsolete_prices,
       {{"build-matrix", "tolls.json", "--prices", "p2", "--year", "2025", "--report",
         "report.json"}},
       {0}},
      {"hundreds of unmatched stations",
       [] {
         write_station_spellings();
         write_file("tolls.json", many_unmatched_tolls());
       },
       {{"check-stations", "tolls.json", "--report", "report.json"}},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs);
    ScratchDir dir;
    c.write_inputs();
    expect_same_for_every_job_count(c.commands, c.statuses);
  }
}

TEST(JobsEndToEndTest, FatalPriceFileEndsTheRunAlikeOnAnyNumberOfThreads) {
  ScratchDir dir;
  write_generated_prices();
  write_file("tolls.json", generated_toll_file(50, false));
  // A line that ends the run, late in a file that comes after others.
  write_file("prices/flat/2025-1,2,3,4.tsv",
             read_file("prices/flat/2025-1,2,3,4.tsv") + "A\tB\t1\n");
  write_file("prices/matrix/car/2026 nord.tsv", "X\tGare 1\nGare 2\t\xff\n");
  expect_same_for_every_job_count({{"check-prices", "--report", "report.json"},
                                   {"build-matrix", "tolls.json", "--report", "report.json"}},
                                  {101, 101});
  // The flat files are loaded in byte order of their names: those before the broken one are
  // announced, then the broken one, and its line ends the run before any other file is.
  std::string announced = "Invalid alias line no comma here\nLoading flat prices\n";
  for (const std::string& name : names_in("prices/flat")) {
    announced += fmt::format("Loading {} -> year {}\n", name, name.substr(0, 4));
    if (name == "2025-1,2,3,4.tsv") {
      break;
    }
  }
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"check-prices"}, {"build-matrix", "tolls.json"}}) {
    const Written one = run_with_jobs(command, 1);
    EXPECT_EQ(one.run.out, announced) << command[0];
    EXPECT_EQ(one.run.err,
              "trel-toll-tool: prices/flat/2025-1,2,3,4.tsv:582: the line has 3 fields, column 4 "
              "(the Motorcycle price) is missing\n")
        << command[0];
  }
}

}  // namespace
