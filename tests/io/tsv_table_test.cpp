/*
 * Checks how read_tsv turns a file into a Table of rows and fields, or into a TableError when it
 * cannot be read. Text that is not UTF-8 gives neither: it ends the process.
 */
#include "io/tsv_table.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <variant>

#include "test_support.hpp"

TEST(ReadTsvTest, TrimsEachLineThenSplitsAtTab) {
  ScratchDir dir;
  write_file("table.tsv",
             "\tcorner\tA\t\r\n"
             "  x \t y  \n"
             "\n"
             " \u00A0\t \n"
             "last");
  const auto table = read_tsv("table.tsv");
  ASSERT_TRUE(std::holds_alternative<Table>(table));
  // Trimming first removes the outer tabs, so "\tcorner\tA\t" has two fields, not four. Spaces
  // beside an inner tab stay. A line of only white space, the no-break space included, becomes one
  // empty field.
  const Table expected = {{"corner", "A"}, {"x ", " y"}, {""}, {""}, {"last"}};
  EXPECT_EQ(std::get<Table>(table), expected);
}

TEST(ReadTsvTest, KeepsEveryFieldOfATableLargerThanItsBlocks) {
  // Rows beyond the first block of text, and a line longer than a block, keep their fields.
  ScratchDir dir;
  const std::string long_field(100'000, 'x');
  std::string text;
  for (int row = 0; row < 20'000; ++row) {
    text += "row " + std::to_string(row) + "\t" + std::to_string(row * 7) + "\n";
  }
  // The field after the long one shows that splitting goes on correctly past it.
  text += "long\t" + long_field + "\tend\n";
  write_file("large.tsv", text);
  const auto read = read_tsv("large.tsv");
  ASSERT_TRUE(std::holds_alternative<Table>(read));
  const Table& table = std::get<Table>(read);
  ASSERT_EQ(table.size(), 20'001U);
  for (std::size_t row = 0; row < 20'000; ++row) {
    ASSERT_EQ(table[row].size(), 2U);
    ASSERT_EQ(table[row][0], "row " + std::to_string(row));
    ASSERT_EQ(table[row][1], std::to_string(row * 7));
  }
  const Table::Row last = table[20'000];
  ASSERT_EQ(last.size(), 3U);
  EXPECT_EQ(last[1], long_field);
  EXPECT_EQ(last[2], "end");
}

TEST(ReadTsvTest, GivesAnEmptyTableForAnEmptyFileAndAnErrorForAMissingOne) {
  ScratchDir dir;
  write_file("empty.tsv", "");
  // No rows at all, unlike a blank line, which gives a row.
  EXPECT_EQ(std::get<Table>(read_tsv("empty.tsv")), Table{});
  const auto missing = read_tsv("missing.tsv");
  ASSERT_TRUE(std::holds_alternative<TableError>(missing));
  EXPECT_EQ(std::get<TableError>(missing).message, "Error reading file");
}

TEST(ReadTsvDeathTest, EndsTheRunOnALineThatIsNotUtf8) {
  ScratchDir dir;
  write_file("bad.tsv", "a\tb\nc\t\xFF\n");
  EXPECT_EXIT((void)read_tsv("bad.tsv"), testing::ExitedWithCode(101),
              "^trel-toll-tool: bad.tsv:2: stream did not contain valid UTF-8\n$");
}
