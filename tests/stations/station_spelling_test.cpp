/*
 * Checks how StationSpelling breaks a normal form into the plain words that names are compared by,
 * and whether it reports toll gate words taken off the front. A single table pairs each input with
 * its words and flag, and both are compared in one step.
 */
#include "stations/station_spelling.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Gate words come off repeatedly, as in "BARRIÈRE DE PÉAGE DE VIENNE", but never when nothing
// would remain: "PÉAGE" alone stays a word and leaves the flag false. In "PEAGE D ORANGE" the D
// goes with the prefix and is not joined into DORANGE. Elsewhere a single letter joins the word
// after it, so "A 7" gives A7.
TEST(StationSpellingTest, FoldsWritesOutAndJoinsWords) {
  const StationSpelling spelling;
  struct Case {
    std::string_view normal_form;
    std::vector<std::string> words;
    bool toll_gate_prefix;
  };
  const Case cases[] = {
      {"SAINT ÉTIENNE CHÂTEAUCREUX", {"SAINT", "ETIENNE", "CHATEAUCREUX"}, false},
      {"saint étienne", {"SAINT", "ETIENNE"}, false},
      {"ST ÉTIENNE", {"SAINT", "ETIENNE"}, false},
      {"STE FOY LÈS LYON", {"SAINTE", "FOY", "LES", "LYON"}, false},
      {"ND DE LA GARDE", {"NOTRE", "DAME", "DE", "LA", "GARDE"}, false},
      {"STADE", {"STADE"}, false},  // an abbreviation is a whole word only
      {"L ISLE D ABEAU", {"LISLE", "DABEAU"}, false},
      {"LISLE DABEAU", {"LISLE", "DABEAU"}, false},
      {"L’ISLE D’ABEAU", {"LISLE", "DABEAU"}, false},  // typographic apostrophes
      {"PONT À MOUSSON", {"PONT", "AMOUSSON"}, false},
      {"A 7 SORTIE 12", {"A7", "SORTIE", "12"}, false},
      {"VITRY LE FRANÇOIS", {"VITRY", "LE", "FRANCOIS"}, false},
      {"ŒUVRE  STRASSE", {"OEUVRE", "STRASSE"}, false},
      {"ΑΘΗΝΑ", {"ATHENA"}, false},
      {"ÅLESUND ØST", {"ALESUND", "OST"}, false},
      {"E\u0301TIENNE", {"ETIENNE"}, false},  // a mark of its own after the letter
      {"PÉAGE DE VIENNE", {"VIENNE"}, true},
      {"PEAGE D ORANGE", {"ORANGE"}, true},
      {"BARRIÈRE DE PÉAGE DE VIENNE", {"VIENNE"}, true},
      {"BARRIERE SAINT ARNOULT", {"SAINT", "ARNOULT"}, true},
      {"VIENNE PÉAGE", {"VIENNE", "PEAGE"}, false},  // only in front
      {"PÉAGE", {"PEAGE"}, false},
      {" ( ) ", {}, false},
  };
  for (const Case& c : cases) {
    const StationWords expected{.words = c.words, .toll_gate_prefix = c.toll_gate_prefix};
    EXPECT_EQ(spelling.words(c.normal_form), expected) << "name: " << c.normal_form;
  }
}
