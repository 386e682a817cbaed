/*
 * Feeds price texts and failed opens to the reading code through tables of cases and compares the
 * outcome. For a text, load_price_text returns the problem that would end the run, or nothing,
 * while the audit tells how many prices were stored up to then. For a file that could not be
 * opened, record_unopened_file turns the error code into either one warning or a fatal diagnostic
 * in a PriceFileReading, not both.
 */
#include "prices/price_file_reading.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "io/line_reader.hpp"
#include "prices/price_test_support.hpp"
#include "test_support.hpp"

namespace {

// The entry point over a text, for the fuzzer: the rules of a file of each kind, and the problem
// that would end the run handed back.
TEST(LoadPriceTextTest, LoadsATextByTheRulesOfItsKindAndReturnsWhatWouldEndTheRun) {
  // A flat line carries the prices of both vehicles, so its directory names none; a matrix or
  // triangle file is for the vehicle of its directory.
  constexpr PriceDirectory flat{.kind = PriceFileKind::Flat};
  constexpr PriceDirectory matrix_car{.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Car};
  constexpr PriceDirectory triangle_motorcycle{.kind = PriceFileKind::Triangle,
                                               .vehicle = VehicleType::Motorcycle};
  struct Case {
    PriceDirectory directory;
    std::string_view file_name;
    std::string_view text;
    std::optional<PriceFileError> problem;
    std::uint32_t stored = 0;  // before the problem, when there is one
  };
  // The first text passes over a byte order mark and the header, stores two prices from the second
  // line and one from the third, where n/a is passed over: 3. In a matrix the same n/a ends the
  // run. A matrix row shorter than the header stores nothing and ends nothing, so the row of D
  // leaves 2. The triangle of three stations has three pairs, stored both ways: 6. An accented
  // letter takes two bytes in UTF-8, so after "202" it fills the fourth and fifth, and no year can
  // be cut off there.
  const Case cases[] = {
      {flat, "2023-2,1,4,3.tsv", "\xEF\xBB\xBFh\nA\tB\t1\t2\nC\tD\tn/a\t3", std::nullopt, 3},
      {flat, "notes.txt", "",
       PriceFileError{.message = "the file name has no \"-\" before a column list"}},
      {flat, "202\xC3\xA9-1,2,3,4.tsv", "",
       PriceFileError{.message =
                          "the file name has a character across its fourth and fifth bytes"}},
      {flat, "2023-1,2,3.tsv", "",
       PriceFileError{.message = "the column list has 3 items, 4 are needed"}},
      {flat, "2023-1,2,3,4.tsv", "h\nA\tB\t1\t2\nA\tB\t1\n",
       PriceFileError{
           .line_number = 3,
           .message = "the line has 3 fields, column 4 (the Motorcycle price) is missing"},
       2},
      {flat, "2023-1,2,3,4.tsv", "h\n\xFF\tB\t1\t2\n",
       PriceFileError{.line_number = 2, .message = "stream did not contain valid UTF-8"}},
      {matrix_car, "2024.tsv", "X\tA\tB\nC\t1\t2,5\nD\t3\n", std::nullopt, 2},
      {matrix_car, "ab", "X\tA\nB\t1\n",
       PriceFileError{.message =
                          "the file name is shorter than four bytes, it cannot carry a year"}},
      {matrix_car, "2024.tsv", "",
       PriceFileError{.message = "the file holds no line, not even the header of exit stations"}},
      {matrix_car, "2024.tsv", "X\tA\nB\t1\nC\tn/a\n",
       PriceFileError{.line_number = 3, .message = "cell 1 is not a price: \"n/a\""}, 1},
      {matrix_car, "2024.tsv", "X\tA\nB\xC3(\t1\n",
       PriceFileError{.line_number = 2, .message = "stream did not contain valid UTF-8"}},
      {triangle_motorcycle, "2024.tsv", "A\n1\tB\n2\t3\tC\n", std::nullopt, 6},
      {triangle_motorcycle, "x\xC3\xA9\xC3\xA9", "A\n",
       PriceFileError{.message =
                          "the file name has a character across its fourth and fifth bytes"}},
      {triangle_motorcycle, "2024.tsv", "A\n1\tB\n\n",
       PriceFileError{.line_number = 3,
                      .message = "the line has 1 cell, it lacks cell 1 for the price from \"B\""},
       2},
      {triangle_motorcycle, "2024.tsv", std::string_view("A\n1\tB\0\xFF\n", 9),
       PriceFileError{.line_number = 2, .message = "stream did not contain valid UTF-8"}},
  };
  for (const Case& c : cases) {
    PriceTable table;
    PriceLoaderAudit audit;
    Report report;
    const auto problem =
        load_price_text(c.directory, c.file_name, c.text, table, NameNormalizer(), audit, report);
    // The whole error is compared, line number included; a problem with the file name carries
    // none.
    EXPECT_EQ(problem, c.problem) << c.file_name << ": " << c.text;
    EXPECT_EQ(audit.cars + audit.motorcycles, c.stored) << c.file_name << ": " << c.text;
  }
}

// Only a file that is none to read is skipped; a lack of resources would skip a different set
// of files on every run.
TEST(RecordUnopenedFileTest, SkipsOnlyFilesThatAreNoneToRead) {
  ScratchDir dir;
  write_file("prices/flat/2024-1,2,3,4.tsv/inside", "");
  // The write above has made prices/flat, which mkfifo needs. Opening a FIFO for reading can wait
  // for a writer, so read_lines has to turn it down for the test to go on.
  ASSERT_EQ(::mkfifo("prices/flat/2025-1,2,3,4.tsv", 0600), 0);
  const auto reason_of = [](const std::string& path) {
    // std::get throws if read_lines did open the file, which fails the test.
    return std::get<std::error_code>(read_lines(path));
  };
  struct Case {
    std::string shown;
    std::error_code reason;
    std::string fatal;  // the diagnostic that ends the run, or empty when the file is skipped
  };
  const std::string path = "prices/flat/2023-1,2,3,4.tsv";
  // Errors that are hard to bring about on demand are built from their errno value.
  const auto generic = [](int value) { return std::error_code(value, std::generic_category()); };
  const Case cases[] = {
      {"gone", reason_of(path), ""},
      {"directory", reason_of("prices/flat/2024-1,2,3,4.tsv"), ""},
      {"FIFO", reason_of("prices/flat/2025-1,2,3,4.tsv"), ""},
      {"no right", generic(EACCES), ""},
      {"symbolic link loop", generic(ELOOP), ""},
      {"too many open files", generic(EMFILE),
       path + ": cannot open the file: Too many open files"},
      {"too many in the system", generic(ENFILE),
       path + ": cannot open the file: Too many open files in system"},
      {"no memory", generic(ENOMEM), path + ": cannot open the file: Cannot allocate memory"},
      {"input/output error", generic(EIO), path + ": cannot open the file: Input/output error"},
  };
  for (const Case& c : cases) {
    PriceFileReading reading;
    // The path is the same for every case, so the reason alone decides the outcome.
    record_unopened_file(path, c.reason, reading);
    if (!c.fatal.empty()) {
      EXPECT_TRUE(reading.warnings.empty()) << c.shown;
      EXPECT_EQ(reading.fatal_error, c.fatal) << c.shown;
    } else {
      // Asserted, since the lines below index the first warning.
      ASSERT_EQ(reading.warnings.size(), 1u) << c.shown;
      EXPECT_EQ(reading.warnings[0].kind, WarningKind::UnreadableFile) << c.shown;
      EXPECT_EQ(reading.warnings[0].path, path) << c.shown;
      EXPECT_EQ(reading.warnings[0].reason, c.reason) << c.shown;
      EXPECT_EQ(reading.fatal_error, std::nullopt) << c.shown;
    }
  }
}

}  // namespace
