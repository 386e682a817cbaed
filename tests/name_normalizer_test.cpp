/*
 * Checks the normal form of names and the loading of aliases. A name is upper-cased, its
 * separators become spaces, and the result is then looked up as a whole among the aliases. The
 * loading tests read alias lists from a file and from a LineReader, and use the resulting
 * normalizer to see which entries were kept.
 */
#include "name_normalizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "report/text_report.hpp"
#include "test_support.hpp"

TEST(NormalizeTest, UpperCasesAndTurnsSeparatorsIntoSpaces) {
  const NameNormalizer normalizer;
  struct Case {
    std::string_view name;
    std::string_view normal;
  };
  // The order of the steps shows here. " - " becomes one space first, and " / " is handled later,
  // so " - / " shrinks to " / " and then to " ". In "Porte -Nord" no space follows the hyphen, so
  // the hyphen alone turns into a space beside the one already there.
  const Case cases[] = {
      {"saint-avold", "SAINT AVOLD"},
      {"Porte - Nord", "PORTE NORD"},
      {"Porte -Nord", "PORTE  NORD"},
      {"Porte / Nord", "PORTE NORD"},
      {"A/B", "A B"},
      {"l'isle-d'abeau", "L ISLE D ABEAU"},
      {" - - ", "   "},  // what one step inserts is not scanned again by that step ...
      {" - / ", " "},    // ... but the next step sees it
      {"  two  spaces ", "  TWO  SPACES "},
      {"straße", "STRASSE"},
      {"évry-sud", "ÉVRY SUD"},
      {"ǆemal", "ǄEMAL"},
      {"istanbul", "ISTANBUL"},  // no Turkish dotted capital I: no language rules
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizer.normalize(c.name), c.normal) << "name: " << c.name;
  }
}

TEST(NormalizeTest, AsciiFastPathAgreesWithTheFullCaseMapping) {
  // A leading "é" sends a name through the full Unicode mapping; without it, an ASCII name
  // takes the fast path. Both must treat every ASCII character alike.
  const NameNormalizer normalizer;
  for (int c = 0; c < 128; ++c) {
    // Built by count, so code 0 also gives a string of length one.
    const std::string ascii(1, static_cast<char>(c));
    EXPECT_EQ(normalizer.normalize("é" + ascii), "É" + normalizer.normalize(ascii))
        << "character code " << c;
  }
}

TEST(NormalizeTest, ReplacesWholeNamesThroughAliasesWithoutChaining) {
  // Keys are compared with the normal form, so "lower" can never match: the name has become
  // "LOWER" by then. The replacement is final and keeps its case, which is why "x" gives "Y" and
  // not "Z".
  const NameNormalizer normalizer(
      {{"ST AVOLD", "Saint Avold"}, {"X", "Y"}, {"Y", "Z"}, {"lower", "never"}, {"", "EMPTY"}});
  EXPECT_EQ(normalizer.normalize("st-avold"), "Saint Avold");
  EXPECT_EQ(normalizer.normalize("x"), "Y");
  EXPECT_EQ(normalizer.normalize("lower"), "LOWER");
  EXPECT_EQ(normalizer.normalize(""), "EMPTY");
  EXPECT_EQ(normalizer.normalize("st avold nord"), "ST AVOLD NORD");
}

TEST(NameNormalizerLoadTest, ReadsTheAliasListAndReportsLinesWithoutExactlyOneComma) {
  ScratchDir dir;
  // The literal is split after \xBF because the B of "BOM" is a hex digit and would be read as
  // part of the escape.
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
  const NameNormalizer normalizer = NameNormalizer::load("prices", report).value();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Invalid alias line no comma\n"
            "Invalid alias line \n"
            "Invalid alias line A,B,C\n");
  // The list names ST AVOLD twice, and the later line wins.
  EXPECT_EQ(normalizer.normalize("st-avold"), "SAINT AVOLD");
  EXPECT_EQ(normalizer.normalize(" padded "), " kept as is");
  // The byte-order mark that starts the file is no part of the first name.
  EXPECT_EQ(normalizer.normalize("bom"), "KEPT");
  EXPECT_EQ(normalizer.normalize("\xEF\xBB\xBF"
                                 "bom"),
            "\xEF\xBB\xBF"
            "BOM");
}

TEST(NameNormalizerLoadTest, ReadsAnAliasListFromLinesOrReturnsTheLineThatCannotBeRead) {
  Report report;
  LineReader good("\xEF\xBB\xBFST AVOLD,SAINT AVOLD\n");
  auto read = NameNormalizer::read_alias_list(good, "alias.csv", report);
  ASSERT_TRUE(std::holds_alternative<NameNormalizer>(read));
  EXPECT_EQ(std::get<NameNormalizer>(read).normalize("St-Avold"), "SAINT AVOLD");

  // The second line has exactly one comma, so only its invalid byte can make it fail. The good
  // line before it does not rescue the result, which is the failure alone.
  LineReader bad("A,B\nC,\xFF\n");
  read = NameNormalizer::read_alias_list(bad, "alias.csv", report);
  ASSERT_TRUE(std::holds_alternative<LineFailure>(read));
  EXPECT_EQ(std::get<LineFailure>(read).line_number, 2u);
  EXPECT_EQ(std::get<LineFailure>(read).message, "stream did not contain valid UTF-8");
}
