/*
 * Checks how a list of "name,replacement" lines becomes a NameNormalizer. load_alias_list reads
 * the list from a directory and reports lines it cannot use, then goes on; read_alias_list takes
 * an open LineReader and returns either the normalizer or the line that stopped it.
 */
#include "prices/alias_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "report/text_report.hpp"
#include "test_support.hpp"

TEST(AliasListTest, ReadsTheAliasListAndReportsLinesWithoutExactlyOneComma) {
  ScratchDir dir;
  write_file("prices/alias.csv",
             "\xEF\xBB\xBF"
             "BOM,KEPT\r\n"
             "ST AVOLD,OLD\n"
             "no comma\n"
             "\n"
             "A,B,C\n"
             "ST AVOLD,SAINT AVOLD\n"
             " PADDED , kept as is");
  testing::internal::CaptureStdout();
  TextReport report;
  const NameNormalizer normalizer = load_alias_list("prices", report).value();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Invalid alias line no comma\n"
            "Invalid alias line \n"
            "Invalid alias line A,B,C\n");
  // ST AVOLD is listed twice, and the later line wins.
  EXPECT_EQ(normalizer.normalize("st-avold"), "SAINT AVOLD");
  // Spaces around the comma belong to the names on both sides, and the replacement is returned as
  // written, without upper case.
  EXPECT_EQ(normalizer.normalize(" padded "), " kept as is");
  // The byte-order mark that starts the file is no part of the first name.
  EXPECT_EQ(normalizer.normalize("bom"), "KEPT");
  EXPECT_EQ(normalizer.normalize("\xEF\xBB\xBF"
                                 "bom"),
            "\xEF\xBB\xBF"
            "BOM");
}

TEST(AliasListTest, ReadsAnAliasListFromLinesOrReturnsTheLineThatCannotBeRead) {
  Report report;
  LineReader good("\xEF\xBB\xBFST AVOLD,SAINT AVOLD\n");
  auto read = read_alias_list(good, "alias.csv", report);
  ASSERT_TRUE(std::holds_alternative<NameNormalizer>(read));
  EXPECT_EQ(std::get<NameNormalizer>(read).normalize("St-Avold"), "SAINT AVOLD");

  // The byte FF cannot occur in UTF-8. Lines count from 1, and one unreadable line costs the whole
  // list, valid first line included.
  LineReader bad("A,B\nC,\xFF\n");
  read = read_alias_list(bad, "alias.csv", report);
  ASSERT_TRUE(std::holds_alternative<LineFailure>(read));
  EXPECT_EQ(std::get<LineFailure>(read).line_number, 2u);
  EXPECT_EQ(std::get<LineFailure>(read).message, "stream did not contain valid UTF-8");
}
