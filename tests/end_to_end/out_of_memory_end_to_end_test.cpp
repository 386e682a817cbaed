// Runs that need more memory than they may have: one line says what ran out and where, and
// nothing is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// About 60 MB above what the program needs to start (ICU's data alone maps 30 MB).
constexpr int memory_megabytes = 100;

// A line far longer than that leaves room for while it is read, but within the line limit.
const std::string long_line(50'000'000, 'x');

// A toll file of one toll of `count` sections of one station, rebuilt: its matrices take 16 bytes
// for each pair of sections, and nothing is reported.
void write_toll_of_one_station(int count) {
  std::string sections;
  for (int i = 0; i < count; ++i) {
    sections += std::string(i == 0 ? "" : ",") +
                R"({"section_id": "S", "road_local_name": "", "section_local_name": "",)"
                R"( "location": [0, 0], "segments": []})";
  }
  write_file("tolls.json", R"({"tolls": [{"toll_id": "A 7", "road_local_name": "", "currency": "",)"
                           R"( "currency_code": "", "polyline": "", "type": "", "rules": ["r"],)"
                           R"( "entry_exit_matrix": [], "sections": [)" +
                               sections + "]}]}");
}

}  // namespace

TEST(OutOfMemoryEndToEndTest, BuildingTheMatricesOfALargeTollNamesTheTollAndWritesNothing) {
  if (built_with_sanitizer_allocator) {
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a failed allocation";
  }
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // 3.2 GB for each vehicle class.
  write_toll_of_one_station(20000);
  write_file("out.json", "earlier");
  const RunResult run = run_program({"build-matrix", "tolls.json"}, memory_cap(memory_megabytes));
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(run.out.ends_with("Loaded toll file tolls.json containing 1 toll\n")) << run.out;
  EXPECT_EQ(run.err,
            "trel-toll-tool: out of memory while building the matrices of toll A 7 (20000 "
            "sections)\n");
  EXPECT_EQ(read_file("out.json"), "earlier");
  EXPECT_EQ(names_in(), (std::vector<std::string>{"out.json", "prices", "tolls.json"}));
}

TEST(OutOfMemoryEndToEndTest, ReadingAPriceFileOrTheAliasListNamesTheFile) {
  if (built_with_sanitizer_allocator) {
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a failed allocation";
  }
  const std::string paths[] = {"prices/alias.csv", "prices/flat/2024-1,2,3,4.tsv",
                               "prices/matrix/car/2024.tsv", "prices/triangle/motorcycle/2024.tsv"};
  for (const std::string& path : paths) {
    ScratchDir dir;
    write_file("prices/alias.csv", "");
    write_file(path, "A\tB\t1\t2\n" + long_line + "\n");
    const RunResult run = run_program({"check-prices"}, memory_cap(memory_megabytes));
    EXPECT_EQ(run.status, 101) << path;
    EXPECT_EQ(run.err, "trel-toll-tool: out of memory while reading " + path + "\n");
  }
}

// out.json is written through a buffer of a few megabytes, the last large allocation of the run:
// under a cap a little below what the whole run needs, the matrices fit and that buffer does not.
TEST(OutOfMemoryEndToEndTest, WritingOutJsonLeavesTheEarlierOneAndNoTemporaryFile) {
  if (built_with_sanitizer_allocator) {
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a failed allocation";
  }
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_toll_of_one_station(600);
  const auto run_under = [](int kilobytes) {
    return run_program({"build-matrix", "tolls.json"}, "ulimit -v " + std::to_string(kilobytes));
  };
  // The least memory the whole run needs, to 64 kB.
  int fails = 16 * 1024;
  int succeeds = 512 * 1024;
  ASSERT_EQ(run_under(succeeds).status, 0);
  while (succeeds - fails > 64) {
    const int middle = (fails + succeeds) / 2;
    (run_under(middle).status == 0 ? succeeds : fails) = middle;
  }
  write_file("out.json", "earlier");
  const RunResult run = run_under(succeeds - 2048);
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.err, "trel-toll-tool: out of memory while writing out.json\n");
  EXPECT_EQ(read_file("out.json"), "earlier");
  EXPECT_EQ(names_in(), (std::vector<std::string>{"out.json", "prices", "tolls.json"}));
}

TEST(OutOfMemoryEndToEndTest, ReadingTheTollFileNamesItAndWritesNothing) {
  if (built_with_sanitizer_allocator) {
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a failed allocation";
  }
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("tolls.json", R"({"tolls": [{"toll_id": "T", "road_local_name": "", "currency": "",)"
                           R"( "currency_code": "", "polyline": ")" +
                               long_line +
                               R"(", "type": "", "rules": [], "entry_exit_matrix": [],)"
                               R"( "sections": []}]})");
  write_file("out.json", "earlier");
  for (const std::string launcher : {"", "sh -c 'cat tolls.json | \"$0\" \"$@\"'"}) {
    const std::string path = launcher.empty() ? "tolls.json" : "/dev/stdin";
    const RunResult run =
        run_program({"build-matrix", path}, memory_cap(memory_megabytes), launcher);
    EXPECT_EQ(run.status, 101) << path;
    EXPECT_EQ(run.err, "trel-toll-tool: out of memory while reading " + path + "\n");
    EXPECT_EQ(read_file("out.json"), "earlier");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"out.json", "prices", "tolls.json"}));
  }
}
