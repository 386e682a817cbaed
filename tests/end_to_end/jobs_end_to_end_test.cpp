#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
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

// Everything one run wrote.
struct Written {
  RunResult run;
  std::vector<std::pair<std::string, std::string>> files{};  // every file but the inputs
};

// Runs the program with `args` and `--jobs jobs`, and gathers what it wrote, removing it.
Written run_with_jobs(std::vector<std::string> args, const std::string& jobs) {
  const std::vector<std::string> inputs = names_in();
  args.push_back("--jobs");
  args.push_back(jobs);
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
    const Written one = run_with_jobs(commands[c], "1");
    EXPECT_EQ(one.run.status, statuses[c]) << commands[c][0] << ": " << one.run.err;
    for (const int jobs : {2, 3, 8}) {
      const Written many = run_with_jobs(commands[c], std::to_string(jobs));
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
  const Written built = run_with_jobs({"build-matrix", "tolls.json"}, "1");
  EXPECT_NE(built.run.out.find("Price is obsolete (from 2024)"), std::string::npos);
  EXPECT_NE(built.run.out.find("Unknown price for Motorcycle"), std::string::npos);
  EXPECT_NE(built.run.out.find("Invalid price for"), std::string::npos);
  EXPECT_NE(built.run.out.find("Skipping toll T3 because it has 2 rules"), std::string::npos);
}

// More threads than CPUs run as asked, with no line of the thread library; a count above what a
// run may use (ten million of them would end the process) runs as that many, said once.
TEST(JobsEndToEndTest, CountsAboveTheMostThreadsRunAsTheMostSaidOnce) {
  ScratchDir dir;
  write_generated_prices();
  write_file("tolls.json", generated_toll_file(40, false));
  const std::vector<std::string> command = {"build-matrix", "tolls.json", "--report",
                                            "report.json"};
  const Written one = run_with_jobs(command, "1");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  // Each run starts the most threads, which under a sanitizer takes long: the largest count alone.
  std::vector<std::string> counts = {"2147483647"};
  if (!built_with_sanitizer_allocator) {
    counts.insert(counts.end(), {"9999", "10000000", "100000000", "4294967295"});
  }
  for (const std::string& jobs : counts) {
    const Written many = run_with_jobs(command, jobs);
    EXPECT_EQ(many.run.status, 0) << jobs << ": " << many.run.err;
    EXPECT_TRUE(many.run.out == one.run.out) << jobs << ": standard output differs";
    EXPECT_TRUE(many.files == one.files) << jobs << ": the files written differ";
    const std::string said =
        "trel-toll-tool: --jobs " + jobs + " is more threads than a run may use; running ";
    EXPECT_TRUE(many.run.err.starts_with(said) && many.run.err.ends_with(" threads\n") &&
                std::count(many.run.err.begin(), many.run.err.end(), '\n') == 1)
        << many.run.err;
  }
  // On one CPU, eight threads run as asked: the thread library would cut them down, with a
  // warning of its own.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  ASSERT_EQ(sched_getaffinity(0, sizeof(cpus), &cpus), 0);
  int first = 0;
  while (!CPU_ISSET(static_cast<std::size_t>(first), &cpus)) {
    ++first;
  }
  const std::string launcher = "taskset -c " + std::to_string(first);
  if (std::system((launcher + " true 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no taskset";
  }
  std::vector<std::string> eight = command;
  eight.insert(eight.end(), {"--jobs", "8"});
  const RunResult on_one_cpu = run_program(eight, "", launcher);
  EXPECT_EQ(on_one_cpu.status, 0);
  EXPECT_EQ(on_one_cpu.err, "");
  EXPECT_TRUE(on_one_cpu.out == one.run.out) << "standard output differs";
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
    const Written one = run_with_jobs(command, "1");
    EXPECT_EQ(one.run.out, announced) << command[0];
    EXPECT_EQ(one.run.err,
              "trel-toll-tool: prices/flat/2025-1,2,3,4.tsv:582: the line has 3 fields, column 4 "
              "(the Motorcycle price) is missing\n")
        << command[0];
  }
}

}  // namespace
