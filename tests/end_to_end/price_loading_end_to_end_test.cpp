#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

constexpr std::string_view no_flat_files =
    "Loading flat prices\n"
    "Directory prices/flat not found\n";
constexpr std::string_view no_matrix_files =
    "Loading matrix Car\n"
    "Directory prices/matrix/car not found\n"
    "Loading matrix Motorcycle\n"
    "Directory prices/matrix/motorcycle not found\n";

TEST(PriceLoadingEndToEndTest, CheckPricesReportsEveryFileThenAuditThenCount) {
  ScratchDir dir;
  write_file("prices/alias.csv", "ST ETIENNE,SAINT ETIENNE\n");
  write_file("prices/flat/2023-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "St-Etienne\tLyon\t7,20\t3,60\n"
             "Lyon\tVienne\tn/a\t2.10\n");
  write_file("prices/flat/2022-2,1,4,3.tsv", "h\nLyon\tGivors\t3\t6\n");
  // Taken for a price file like any entry, announced, then skipped: it cannot be read.
  write_file("prices/flat/2019-1,2,3,4.tsv/2024-1,2,3,4.tsv", "h\nA\tB\t1\t1\n");
  write_file("prices/matrix/car/2024 rhone.tsv",
             "X\tVienne\tLyon\n"
             "Givors\t2.00\t3.00\n"
             "Vienne\t1\n");
  write_file("prices/triangle/car/2021.tsv", "Lyon\n1,5\tVienne\n");
  write_file("prices/triangle/motorcycle/2024.tsv", "Lyon\n1.5\tVienne\n");

  const RunResult run = run_program({"check-prices"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Loading flat prices\n"
            "Loading 2019-1,2,3,4.tsv -> year 2019\n"
            "Loading 2022-2,1,4,3.tsv -> year 2022\n"
            "Loading 2023-1,2,3,4.tsv -> year 2023\n"
            "Loading matrix Car\n"
            "Loading matrix 2024 rhone.tsv -> year 2024\n"
            "Invalid line length for VIENNE\n"
            "Loading matrix Motorcycle\n"
            "Directory prices/matrix/motorcycle not found\n"
            "Loading triangle matrix\n"
            "Loading triangle 2021.tsv -> year 2021\n"
            "Invalid price for LYON -> VIENNE\n"
            "Loading triangle matrix\n"
            "Loading triangle 2024.tsv -> year 2024\n"
            "Price loader audit : Loaded 4 cars and 5 motorcycles\n"
            "Errors:\n"
            "\t2023-1,2,3,4.tsv:Lyon\tVienne\tn/a\t2.10: Invalid line Lyon\tVienne\tn/a\t2.10 "
            "for Car\n"
            "\t2024 rhone.tsv:: Invalid line length\n"
            "\t2021.tsv:: Invalid price for LYON -> VIENNE\n"
            "Price service loaded : PriceService : nb-prices=7\n");
}

TEST(PriceLoadingEndToEndTest, GetPricesListsPricesOfNewestYearAndLatestLoader) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // Car A to B: flat, matrix and triangle files of one year; the triangle file is loaded last.
  // Motorcycle A to B: a flat price of 2023 beats a matrix price of 2022 loaded after it.
  write_file("prices/flat/2023-1,2,3,4.tsv", "h\nA\tB\t1\t2\nA\tC\t3\t4\n");
  write_file("prices/matrix/car/2023.tsv", "X\tB\nA\t5\n");
  write_file("prices/matrix/motorcycle/2022.tsv", "X\tB\tC\nA\t6\t7\n");
  write_file("prices/triangle/car/2023.tsv", "A\n8\tB\n");
  // A to C: the newest of three files in one directory wins, whatever their order.
  write_file("prices/triangle/motorcycle/2024.tsv", "A\n9\tC\n");
  write_file("prices/triangle/motorcycle/2025.tsv", "A\n10\tC\n");
  write_file("prices/triangle/motorcycle/2020.tsv", "A\n11\tC\n");
  // A to D: between two files of the same year, the one later in byte order wins (a space
  // comes before a hyphen).
  write_file("prices/flat/2021-1,2,3,4.tsv", "h\nA\tD\t12\t12\n");
  write_file("prices/flat/2021 again-1,2,3,4.tsv", "h\nA\tD\t13\t13\n");
  const std::string a_to_d = "D 1200";

  const RunResult run = run_program({"get-prices", "A"});

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string report = run.out.substr(run.out.find("Getting prices for A\n"));
  const std::vector<std::string> expected = {
      "B 200", "B 800", "C 1000", "C 300", a_to_d, a_to_d, "Getting prices for A"};
  EXPECT_EQ(sorted_lines(report), expected);

  // Names are looked up exactly as given: only their normal form matches.
  const RunResult lower = run_program({"get-prices", "a"});
  EXPECT_EQ(lower.out.substr(lower.out.find("Getting prices for")), "Getting prices for a\n");
}

// Between prices of one year for one key the later file wins, so the files of every directory
// load in byte order of their names, whatever order the file system keeps them in: the same
// files give the same prices and the same lines everywhere.
TEST(PriceLoadingEndToEndTest, FilesOfEveryDirectoryLoadInByteOrderOfTheirNames) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  // Upper case before lower case, a space before a hyphen, ASCII before the rest of UTF-8.
  const std::vector<std::string> flat = {"2024 B-1,2,3,4.tsv", "2024 a-1,2,3,4.tsv",
                                         "2024-1,2,3,4.tsv",   "2024B-1,2,3,4.tsv",
                                         "2024a-1,2,3,4.tsv",  "2024\xC3\xA9-1,2,3,4.tsv"};
  const std::vector<std::string> matrix = {"2024 10.tsv", "2024 9.tsv", "2024.tsv",
                                           "2024A.tsv",   "2024_.tsv",  "2024~.tsv"};
  std::string expected = "Loading flat prices\n";
  // Made in byte order: a file system that lists the newest first, or by a hash of the name,
  // lists them in another.
  for (std::size_t i = 0; i < flat.size(); ++i) {
    write_file("prices/flat/" + flat[i], fmt::format("h\nA\tB\t{}\t{}\n", i + 1, i + 1));
    expected += "Loading " + flat[i] + " -> year 2024\n";
  }
  expected += "Loading matrix Car\n";
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    write_file("prices/matrix/car/" + matrix[i], fmt::format("X\tD\nC\t{}\n", i + 1));
    expected += "Loading matrix " + matrix[i] + " -> year 2024\n";
  }
  expected += "Loading matrix Motorcycle\nDirectory prices/matrix/motorcycle not found\n";

  const RunResult run = run_program({"get-prices", "A"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  EXPECT_EQ(sorted_lines(run.out.substr(run.out.find("Getting prices for A\n"))),
            (std::vector<std::string>{"B 600", "B 600", "Getting prices for A"}));
  const RunResult matrix_run = run_program({"get-prices", "C"});
  EXPECT_NE(matrix_run.out.find("Getting prices for C\nD 600\n"), std::string::npos)
      << matrix_run.out;
}

TEST(PriceLoadingEndToEndTest, BrokenPriceFileEndsRunAfterWhatWasAnnounced) {
  struct Case {
    std::string path;
    std::string content;
    std::string out;    // everything printed before the end
    std::string error;  // the diagnostic after "trel-toll-tool: "
  };
  const std::string flat_start = "Loading flat prices\n";
  const std::string flat_file = flat_start + "Loading 2023-1,2,3,4.tsv -> year 2023\n";
  const std::string matrix_start = std::string(no_flat_files) + "Loading matrix Car\n";
  const std::string matrix_file = matrix_start + "Loading matrix 2024.tsv -> year 2024\n";
  const std::string triangle_start =
      std::string(no_flat_files) + std::string(no_matrix_files) + "Loading triangle matrix\n";
  const std::string triangle_file = triangle_start + "Loading triangle 2024.tsv -> year 2024\n";
  const std::string over_line_limit((64 << 20) + 1, 'x');
  const Case cases[] = {
      // Flat file names, in the order of their checks.
      {"prices/flat/2023-\xff,2,3.TSV", "", flat_start,
       "prices/flat: the name of the entry \"2023-\\xFF,2,3.TSV\" is not valid UTF-8"},
      {"prices/flat/notes.txt", "", flat_start,
       "prices/flat/notes.txt: the file name has no \"-\" before a column list"},
      {"prices/flat/2023-1,2,x.TSV", "", flat_start,
       "prices/flat/2023-1,2,x.TSV: the file name does not end with \".tsv\""},
      {"prices/flat/202\xc3\xa9-1,2,x.tsv", "", flat_start,
       "prices/flat/202\xc3\xa9-1,2,x.tsv: item 3 of the column list is not a column number from "
       "0 to 255: \"x\""},
      {"prices/flat/2023-1,2,3,4,.tsv", "", flat_start,
       "prices/flat/2023-1,2,3,4,.tsv: item 5 of the column list is not a column number from 0 "
       "to 255: \"\""},
      {"prices/flat/2023-1,2,3,256.tsv", "", flat_start,
       "prices/flat/2023-1,2,3,256.tsv: item 4 of the column list is not a column number from 0 "
       "to 255: \"256\""},
      {"prices/flat/202\xc3\xa9-1,2,3.tsv", "", flat_start,
       "prices/flat/202\xc3\xa9-1,2,3.tsv: the file name has a character across its fourth and "
       "fifth bytes"},
      {"prices/flat/2023-1,2,3.tsv", "", flat_start,
       "prices/flat/2023-1,2,3.tsv: the column list has 3 items, 4 are needed"},
      // Flat file lines.
      {"prices/flat/2023-1,2,3,4.tsv", "h\nA\tB\t1\t2\n\xff\tB\t1\t2\n", flat_file,
       "prices/flat/2023-1,2,3,4.tsv:3: stream did not contain valid UTF-8"},
      {"prices/flat/2023-1,2,3,4.tsv", "h\nA\tB\t1\n", flat_file,
       "prices/flat/2023-1,2,3,4.tsv:2: the line has 3 fields, column 4 (the Motorcycle price) "
       "is missing"},
      {"prices/flat/2023-1,2,3,4.tsv", "h\n\n", flat_file,
       "prices/flat/2023-1,2,3,4.tsv:2: the line has 1 field, column 2 (the exit station) is "
       "missing"},
      {"prices/flat/2023-0,1,2,3.tsv", "h\nA\tB\t1\t2\n",
       flat_start + "Loading 2023-0,1,2,3.tsv -> year 2023\n",
       "prices/flat/2023-0,1,2,3.tsv:2: the line has 4 fields, column 256 (the entry station) is "
       "missing"},
      // A line that would take the memory of a whole price list, as an endless one would.
      {"prices/flat/2023-1,2,3,4.tsv", "h\nA\tB\t1\t2\n" + over_line_limit + "\n", flat_file,
       "prices/flat/2023-1,2,3,4.tsv:3: the line is longer than 64 MiB"},
      // Matrix files.
      {"prices/matrix/car/\xff"
       "2024",
       "", matrix_start,
       "prices/matrix/car: the name of the entry \"\\xFF2024\" is not valid UTF-8"},
      {"prices/matrix/car/ab", "", matrix_start,
       "prices/matrix/car/ab: the file name is shorter than four bytes, it cannot carry a year"},
      {"prices/matrix/car/202\xc3\xa9.tsv", "", matrix_start,
       "prices/matrix/car/202\xc3\xa9.tsv: the file name has a character across its fourth and "
       "fifth bytes"},
      {"prices/matrix/car/2024.tsv", "", matrix_file,
       "prices/matrix/car/2024.tsv: the file holds no line, not even the header of exit "
       "stations"},
      {"prices/matrix/car/2024.tsv", "X\tA\nB\t1\nC\xff\t2\n", matrix_file,
       "prices/matrix/car/2024.tsv:3: stream did not contain valid UTF-8"},
      {"prices/matrix/car/2024.tsv", "X\tA\tB\nC\t1\t2\nD\t3\tn/a\n", matrix_file,
       "prices/matrix/car/2024.tsv:3: cell 2 is not a price: \"n/a\""},
      {"prices/matrix/car/2024.tsv", "X\tA\tB\tC\nD\t1\t\t2\n", matrix_file,
       "prices/matrix/car/2024.tsv:2: cell 2 is not a price: \"\""},
      {"prices/matrix/car/2024.tsv", "X\tA\nB\t655.36\n", matrix_file,
       "prices/matrix/car/2024.tsv:2: cell 1 is not a price: \"655.36\""},
      {"prices/matrix/motorcycle/2024.tsv", "X\tA\nB\t-1\n",
       std::string(no_flat_files) + "Loading matrix Car\n"
                                    "Directory prices/matrix/car not found\n"
                                    "Loading matrix Motorcycle\n"
                                    "Loading matrix 2024.tsv -> year 2024\n",
       "prices/matrix/motorcycle/2024.tsv:2: cell 1 is not a price: \"-1\""},
      // Triangle files.
      {"prices/triangle/car/\xff"
       "2024",
       "", triangle_start,
       "prices/triangle/car: the name of the entry \"\\xFF2024\" is not valid UTF-8"},
      {"prices/triangle/car/ab", "", triangle_start,
       "prices/triangle/car/ab: the file name is shorter than four bytes, it cannot carry a year"},
      {"prices/triangle/car/202\xc3\xa9", "", triangle_start,
       "prices/triangle/car/202\xc3\xa9: the file name has a character across its fourth and "
       "fifth bytes"},
      {"prices/triangle/car/2024.tsv", "A\n\xff\tB\n", triangle_file,
       "prices/triangle/car/2024.tsv:2: stream did not contain valid UTF-8"},
      {"prices/triangle/car/2024.tsv", "A\n" + over_line_limit, triangle_file,
       "prices/triangle/car/2024.tsv:2: the line is longer than 64 MiB"},
      // A blank last line is paired with every row before it.
      {"prices/triangle/car/2024.tsv", "A\n1\tB\n\n", triangle_file + "Invalid price for A -> \n",
       "prices/triangle/car/2024.tsv:3: the line has 1 cell, it lacks cell 1 for the price from "
       "\"B\""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file("prices/alias.csv", "");
    // Loaded last of all: would show if loading went on after the broken file.
    write_file("prices/triangle/motorcycle/2020.tsv", "A\n1\tB\n");
    write_file(c.path, c.content);
    const RunResult run = run_program({"check-prices"});
    EXPECT_EQ(run.status, 101) << c.path;
    EXPECT_EQ(run.err, "trel-toll-tool: " + c.error + "\n") << c.path;
    EXPECT_EQ(run.out, c.out) << c.path;
  }
}

// Under a memory cap and a time limit: a loader that read a device or waited for a FIFO's writer
// would fail these by hitting one of them, not take the machine with it.
constexpr int hostile_memory_megabytes = 1000;
constexpr std::string_view hostile_launcher = "timeout -s KILL 20";

// The JSON report's warning that the price file at `path` was skipped for `reason`.
std::string skipped_file_warning(const std::string& path, std::string_view reason) {
  return R"({"path": ")" + path + R"(", "line_number": null, "text": "Error reading file )" + path +
         ": " + std::string(reason) + R"("})";
}

// Makes `path` something that is not a regular file: a FIFO without a writer, or a link to the
// endless zero device.
void write_hostile(const std::string& path, bool fifo) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  } else {
    std::filesystem::create_symlink("/dev/zero", path);
  }
}

TEST(PriceLoadingEndToEndTest, AliasListThatIsNotARegularFileCannotBeRead) {
  for (const bool fifo : {true, false}) {
    ScratchDir dir;
    write_hostile("prices/alias.csv", fifo);
    const RunResult run =
        run_program({"check-prices"}, memory_cap(hostile_memory_megabytes), hostile_launcher);
    EXPECT_EQ(run.status, 65) << (fifo ? "FIFO" : "/dev/zero");
    EXPECT_EQ(run.out, "Unable to proceed : cannot read alias file prices/alias.csv\n");
    EXPECT_EQ(run.err,
              "trel-toll-tool: cannot read the alias list prices/alias.csv: not a regular file\n");
  }
}

TEST(PriceLoadingEndToEndTest, PriceFileThatIsNotARegularFileIsSkippedLikeAnUnreadableOne) {
  for (const bool fifo : {true, false}) {
    ScratchDir dir;
    write_file("prices/alias.csv", "");
    write_hostile("prices/flat/2023-1,2,3,4.tsv", fifo);
    write_file("prices/flat/2024-1,2,3,4.tsv", "h\nA\tB\t1\t2\n");
    write_hostile("prices/matrix/car/2023.tsv", fifo);
    write_file("prices/matrix/car/2024.tsv", "X\tB\nC\t3\n");
    write_hostile("prices/triangle/motorcycle/2023.tsv", fifo);
    write_file("prices/triangle/motorcycle/2024.tsv", "D\n4\tE\n");
    const RunResult run = run_program({"check-prices", "--report", "report.json"},
                                      memory_cap(hostile_memory_megabytes), hostile_launcher);
    const auto announced = [](const std::string& directory, std::string_view kind) {
      std::string lines;
      for (const std::string& name : names_in(directory)) {
        lines += "Loading " + std::string(kind) + name + " -> year " + name.substr(0, 4) + "\n";
      }
      return lines;
    };
    const std::string shown = fifo ? "FIFO" : "/dev/zero";
    EXPECT_EQ(run.status, 0) << shown;
    EXPECT_EQ(run.err, "") << shown;
    EXPECT_EQ(run.out, "Loading flat prices\n" + announced("prices/flat", "") +
                           "Loading matrix Car\n" + announced("prices/matrix/car", "matrix ") +
                           "Loading matrix Motorcycle\n"
                           "Directory prices/matrix/motorcycle not found\n"
                           "Loading triangle matrix\n"
                           "Directory prices/triangle/car not found\n"
                           "Loading triangle matrix\n" +
                           announced("prices/triangle/motorcycle", "triangle ") +
                           "Price loader audit : Loaded 2 cars and 3 motorcycles\n"
                           "Price service loaded : PriceService : nb-prices=5\n")
        << shown;
    // The report says which files were skipped, and why.
    const std::string report = read_file("report.json");
    for (const std::string path : {"prices/flat/2023-1,2,3,4.tsv", "prices/matrix/car/2023.tsv",
                                   "prices/triangle/motorcycle/2023.tsv"}) {
      EXPECT_NE(report.find(skipped_file_warning(path, "not a regular file")), std::string::npos)
          << shown << ": " << path << "\n"
          << report;
    }
  }
}

// A price file the program may not read is skipped without a word on standard output, and the
// report lists it with the reason. Root may read every file, so as root the program runs
// without the capabilities that let it (still as root, so that it reaches the build tree and
// its libraries wherever the checkout is).
TEST(PriceLoadingEndToEndTest, PriceFileWithoutTheRightToReadItIsSkippedAndReported) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  const std::vector<std::string> unreadable = {"prices/flat/2023-1,2,3,4.tsv",
                                               "prices/matrix/motorcycle/2023.tsv",
                                               "prices/triangle/car/2023.tsv"};
  for (const std::string& path : unreadable) {
    write_file(path, "A\tB\t1\t2\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
  }
  write_file("prices/flat/2024-1,2,3,4.tsv", "h\nA\tB\t1\t2\n");
  std::string launcher;
  if (::geteuid() == 0) {
    launcher = "setpriv --bounding-set=-dac_override,-dac_read_search";
  }
  const RunResult run = run_program({"check-prices", "--report", "report.json"}, "", launcher);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out, "Loading flat prices\n" +
                   [] {
                     std::string lines;
                     for (const std::string& name : names_in("prices/flat")) {
                       lines += "Loading " + name + " -> year " + name.substr(0, 4) + "\n";
                     }
                     return lines;
                   }() +
                   "Loading matrix Car\n"
                   "Directory prices/matrix/car not found\n"
                   "Loading matrix Motorcycle\n"
                   "Loading matrix 2023.tsv -> year 2023\n"
                   "Loading triangle matrix\n"
                   "Loading triangle 2023.tsv -> year 2023\n"
                   "Loading triangle matrix\n"
                   "Directory prices/triangle/motorcycle not found\n"
                   "Price loader audit : Loaded 1 cars and 1 motorcycles\n"
                   "Price service loaded : PriceService : nb-prices=2\n");
  const std::string report = read_file("report.json");
  for (const std::string& path : unreadable) {
    EXPECT_NE(report.find(skipped_file_warning(path, "Permission denied")), std::string::npos)
        << path << "\n"
        << report;
  }
}

// With too few descriptors the files read side by side cannot all be opened. That is no reason
// to skip one: the prices would change from run to run without a word. Whichever file meets the
// limit ends the run, named with the reason; a run that never meets it loads every price.
TEST(PriceLoadingEndToEndTest, PriceFileThatCannotBeOpenedForLackOfDescriptorsEndsTheRun) {
  if (built_with_sanitizer_allocator) {
    GTEST_SKIP() << "the sanitizers' checks open descriptors of their own, and fail without them";
  }
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  constexpr int files = 40;
  for (int i = 0; i < files; ++i) {
    write_file(fmt::format("prices/flat/{}-1,2,3,4.tsv", 1980 + i),
               fmt::format("h\nA\tB{}\t1\t2\n", i));
    write_file(fmt::format("prices/triangle/car/{}.tsv", 1980 + i), fmt::format("C\n1\tD{}\n", i));
  }
  // Each triangle price counts both ways.
  const std::string loaded =
      fmt::format("Price loader audit : Loaded {} cars and {} motorcycles\n", 3 * files, files);
  // Three descriptors for the standard streams and one to open a file at a time; those that the
  // test itself was handed are closed.
  const std::string launcher =
      "/bin/sh -c 'exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit -n 4 && exec \"$0\" \"$@\"'";
  for (int attempt = 0; attempt < 3; ++attempt) {
    const RunResult run = run_program({"check-prices", "--jobs", "8"}, "", launcher);
    if (run.status == 0) {
      EXPECT_NE(run.out.find(loaded), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
      continue;
    }
    EXPECT_EQ(run.status, 101) << run.err;
    EXPECT_TRUE(run.err.starts_with("trel-toll-tool: prices/")) << run.err;
    EXPECT_TRUE(run.err.ends_with(".tsv: cannot open the file: Too many open files\n")) << run.err;
    // The file that met the limit is the last one announced.
    const std::string file =
        run.err.substr(run.err.rfind('/') + 1, run.err.find(": cannot") - run.err.rfind('/') - 1);
    EXPECT_TRUE(run.out.ends_with(" " + file + " -> year " + file.substr(0, 4) + "\n"))
        << run.out << run.err;
  }
}

// Spreadsheet programs start their text exports with a byte-order mark; it is no part of the
// first alias or the first station.
TEST(PriceLoadingEndToEndTest, ByteOrderMarkAtTheStartOfAFileIsSkipped) {
  ScratchDir dir;
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  write_file("prices/alias.csv", std::string(mark) + "ST AVOLD,SAINT AVOLD\n");
  write_file("prices/flat/2024-1,2,3,4.tsv",
             std::string(mark) + "entry\texit\tcar\tmotorcycle\nSt Avold\tMetz\t2,50\t1,20\n");
  write_file("prices/matrix/car/2024.tsv", std::string(mark) + "X\tMetz\nBoulay\t3.10\n");
  write_file("prices/triangle/car/2024.tsv", std::string(mark) + "Forbach\n1.5\tMetz\n");
  const auto prices_from = [](const std::string& station) {
    const RunResult run = run_program({"get-prices", station});
    EXPECT_EQ(run.status, 0) << station;
    return sorted_lines(run.out.substr(run.out.find("Getting prices for")));
  };
  EXPECT_EQ(prices_from("SAINT AVOLD"),
            (std::vector<std::string>{"Getting prices for SAINT AVOLD", "METZ 120", "METZ 250"}));
  EXPECT_EQ(prices_from("BOULAY"),
            (std::vector<std::string>{"Getting prices for BOULAY", "METZ 310"}));
  EXPECT_EQ(prices_from("FORBACH"),
            (std::vector<std::string>{"Getting prices for FORBACH", "METZ 150"}));
}

TEST(PriceLoadingEndToEndTest, ExamplePricesLoad) {
  ScratchDir dir;
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/prices", "prices",
                        std::filesystem::copy_options::recursive);
  const RunResult run = run_program({"check-prices"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Price service loaded : PriceService : nb-prices="), std::string::npos);
}

}  // namespace
