#include "io/tsv_table.hpp"

#include <gtest/gtest.h>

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
  const Table expected = {{"corner", "A"}, {"x ", " y"}, {""}, {""}, {"last"}};
  EXPECT_EQ(std::get<Table>(table), expected);
}

TEST(ReadTsvTest, GivesAnEmptyTableForAnEmptyFileAndAnErrorForAMissingOne) {
  ScratchDir dir;
  write_file("empty.tsv", "");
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
