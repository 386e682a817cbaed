#include "stations/name_normalizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(NormalizeTest, UpperCasesAndTurnsSeparatorsIntoSpaces) {
  const NameNormalizer normalizer;
  struct Case {
    std::string_view name;
    std::string_view normal;
  };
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
    const std::string ascii(1, static_cast<char>(c));
    EXPECT_EQ(normalizer.normalize("é" + ascii), "É" + normalizer.normalize(ascii))
        << "character code " << c;
  }
}

TEST(NormalizeTest, ReplacesWholeNamesThroughAliasesWithoutChaining) {
  const NameNormalizer normalizer(
      {{"ST AVOLD", "Saint Avold"}, {"X", "Y"}, {"Y", "Z"}, {"lower", "never"}, {"", "EMPTY"}});
  EXPECT_EQ(normalizer.normalize("st-avold"), "Saint Avold");
  EXPECT_EQ(normalizer.normalize("x"), "Y");
  EXPECT_EQ(normalizer.normalize("lower"), "LOWER");
  EXPECT_EQ(normalizer.normalize(""), "EMPTY");
  EXPECT_EQ(normalizer.normalize("st avold nord"), "ST AVOLD NORD");
}
