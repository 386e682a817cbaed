/*
 * Checks what becomes of a price file that could not be opened: its error code turns either into a
 * skip warning, after which the run goes on, or into the diagnostic that ends the run. Three codes
 * come from real failures of read_lines, on a missing name, a directory and a FIFO, and the others
 * are built by hand from errno values. Each goes to record_unopened_file with an empty
 * PriceFileReading, and only one of its two sides may be filled.
 */
#include "price_grid/price_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <variant>

#include "io/line_reader.hpp"
#include "test_support.hpp"

namespace {

// Only a file that is none to read is skipped; a lack of resources would skip a different set
// of files on every run.
TEST(RecordUnopenedFileTest, SkipsOnlyFilesThatAreNoneToRead) {
  ScratchDir dir;
  // Writing a file below this name makes the name itself a directory.
  write_file("prices/flat/2024-1,2,3,4.tsv/inside", "");
  ASSERT_EQ(::mkfifo("prices/flat/2025-1,2,3,4.tsv", 0600), 0);
  // std::get throws if read_lines gave anything but an error code, so a path that could be read
  // after all fails the test.
  const auto reason_of = [](const std::string& path) {
    return std::get<std::error_code>(read_lines(path));
  };
  struct Case {
    std::string shown;
    std::error_code reason;
    std::string warning;  // the text of the skip warning, or empty when the run ends
    std::string fatal;    // the diagnostic that ends the run
  };
  const std::string path = "prices/flat/2023-1,2,3,4.tsv";
  const auto generic = [](int value) { return std::error_code(value, std::generic_category()); };
  const Case cases[] = {
      {"gone", reason_of(path), "Error reading file " + path + ": No such file or directory", ""},
      {"directory", reason_of("prices/flat/2024-1,2,3,4.tsv"),
       "Error reading file " + path + ": Is a directory", ""},
      {"FIFO", reason_of("prices/flat/2025-1,2,3,4.tsv"),
       "Error reading file " + path + ": not a regular file", ""},
      {"no right", generic(EACCES), "Error reading file " + path + ": Permission denied", ""},
      {"symbolic link loop", generic(ELOOP),
       "Error reading file " + path + ": Too many levels of symbolic links", ""},
      {"too many open files", generic(EMFILE), "",
       path + ": cannot open the file: Too many open files"},
      {"too many in the system", generic(ENFILE), "",
       path + ": cannot open the file: Too many open files in system"},
      {"no memory", generic(ENOMEM), "", path + ": cannot open the file: Cannot allocate memory"},
      {"input/output error", generic(EIO), "", path + ": cannot open the file: Input/output error"},
  };
  for (const Case& c : cases) {
    PriceFileReading reading;
    // The path is the same in every case, so the texts name 2023-1,2,3,4.tsv even where the reason
    // came from the directory or the FIFO.
    record_unopened_file(path, c.reason, reading);
    if (c.warning.empty()) {
      EXPECT_TRUE(reading.warnings.empty()) << c.shown;
      EXPECT_EQ(reading.fatal_error, c.fatal) << c.shown;
    } else {
      ASSERT_EQ(reading.warnings.size(), 1u) << c.shown;
      EXPECT_EQ(reading.warnings[0].text, c.warning) << c.shown;
      EXPECT_EQ(reading.warnings[0].path, path) << c.shown;
      EXPECT_EQ(reading.fatal_error, std::nullopt) << c.shown;
    }
  }
}

}  // namespace
