/*
 * Checks which known station names StationMatcher offers for a name that has no exact match, in
 * what order, and whether the first stands clearly ahead of the rest. Most tests build a matcher
 * from known_stations, or from a small list where one rule has to be seen on its own, and pass a
 * table of cases to expect_suggestions, which calls suggest and compares the names and the flag
 * together. The order of names within a case therefore counts. Because several tables lean on
 * known_stations, a name added to it or taken out can change the expected answers of tests that
 * never mention it.
 */
#include "stations/station_matcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Shows the names and the flag when a comparison fails.
void PrintTo(const StationSuggestions& suggestions, std::ostream* out) {
  *out << "{";
  // Station names contain spaces, so the quotes show where one name ends and the next begins.
  for (const std::string& name : suggestions.names) {
    *out << " \"" << name << "\"";
  }
  *out << " }" << (suggestions.best_is_clear ? " clear" : " not clear");
}

namespace {

// Station names as a price table holds them: normal forms, accents kept.
const std::vector<std::string> known_stations = {
    "SAINT ÉTIENNE CHÂTEAUCREUX",
    "SAINT ÉTIENNE LA TERRASSE",
    "SAINT CHAMOND",
    "SAINT QUENTIN FALLAVIER",
    "SAINTE FOY LÈS LYON",
    "L ISLE D ABEAU",
    "BOURGOIN JALLIEU",
    "VIENNE NORD",
    "VIENNE SUD",
    "VALENCE NORD",
    "VALENCE SUD",
    "MONTÉLIMAR NORD",
    "MONTÉLIMAR SUD",
    "BOLLÈNE",
    "CHANAS",
    "VILLEFRANCHE SUR SAÔNE",
    "MÂCON NORD",
    "MÂCON SUD",
    "MÂCON EST",
    "BEAUNE",
    "BÉZIERS EST",
    "NÎMES OUEST",
    "AIX EN PROVENCE",
    "MONT DE MARSAN",
    "LA GRANDE MOTTE",
    "NOTRE DAME DE GRAVENCHON",
    "PONT À MOUSSON",
    "SÈTE",
    "AGDE",
    "CHÂLONS EN CHAMPAGNE",
    "FRÉJUS",
    "PUGET SUR ARGENS",
    "PÉAGE DE SAINT ARNOULT",
    "VIENNE PÉAGE",
};

// The name looked up and the full answer expected for it, best name first. The view is enough for
// the name because the tables fill it from string literals, which outlive the test.
struct Case {
  std::string_view unmatched;
  std::vector<std::string> names;
  bool best_is_clear;
};

// Compares the whole answer at once, so a missing name, an extra one, a wrong order and a wrong
// flag all fail. The input goes into the message because one failing line serves a whole table of
// cases.
void expect_suggestions(const StationMatcher& matcher, const Case& c) {
  const StationSuggestions expected{.names = c.names, .best_is_clear = c.best_is_clear};
  EXPECT_EQ(matcher.suggest(c.unmatched), expected) << "unmatched: " << c.unmatched;
}

}  // namespace

// Takes one kind of difference at a time. Each case expects a single name and a clear best,
// although near neighbours are in the same matcher: "NORD VIENNE" must give VIENNE NORD without
// also offering VIENNE SUD. Two mistakes are still accepted in a long enough name: "FALAVIR" lacks
// an L and an E of FALLAVIER, and "MONTÉLIRAM" has two letters of MONTÉLIMAR changed. "FRÉJSU" has
// just a swapped pair, which counts as one mistake.
TEST(StationMatcherTest, SuggestsTheNameForEachKindOfSpellingDifference) {
  const StationMatcher matcher(known_stations);
  const Case cases[] = {
      // Letter case and accents.
      {"SAINT ETIENNE CHATEAUCREUX", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},
      {"BOLLENE", {"BOLLÈNE"}, true},
      {"SÉTE", {"SÈTE"}, true},
      {"Béziers Est", {"BÉZIERS EST"}, true},
      {"CHALONS EN CHAMPAGNE", {"CHÂLONS EN CHAMPAGNE"}, true},
      // Abbreviations of place names.
      {"ST ÉTIENNE CHÂTEAUCREUX", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},
      {"STE FOY LÈS LYON", {"SAINTE FOY LÈS LYON"}, true},
      {"MT DE MARSAN", {"MONT DE MARSAN"}, true},
      {"LA GDE MOTTE", {"LA GRANDE MOTTE"}, true},
      {"ND DE GRAVENCHON", {"NOTRE DAME DE GRAVENCHON"}, true},
      // Spaces and apostrophes that stand or fall.
      {"LISLE DABEAU", {"L ISLE D ABEAU"}, true},
      {"SAINTCHAMOND", {"SAINT CHAMOND"}, true},
      {"MONTDEMARSAN", {"MONT DE MARSAN"}, true},
      {"VILLE FRANCHE SUR SAÔNE", {"VILLEFRANCHE SUR SAÔNE"}, true},
      {"PONT A MOUSSON", {"PONT À MOUSSON"}, true},
      // Words in another order.
      {"NORD VIENNE", {"VIENNE NORD"}, true},
      {"FALLAVIER SAINT QUENTIN", {"SAINT QUENTIN FALLAVIER"}, true},
      {"CHÂTEAUCREUX SAINT ÉTIENNE", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},
      // One or two typing mistakes.
      {"BOURGOIN JALIEU", {"BOURGOIN JALLIEU"}, true},
      {"SAINT ÉTIENNE CHÂTEAUCRUEX", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},
      {"VILLEFRANCHE SUR SAÔNNE", {"VILLEFRANCHE SUR SAÔNE"}, true},
      {"SAINT QUENTIN FALAVIR", {"SAINT QUENTIN FALLAVIER"}, true},
      {"MONTÉLIRAM NORD", {"MONTÉLIMAR NORD"}, true},
      {"FRÉJSU", {"FRÉJUS"}, true},
      // A word more or less on one side, toll gate words in front.
      {"BOURGOIN", {"BOURGOIN JALLIEU"}, true},
      {"BEAUNE CENTRE", {"BEAUNE"}, true},
      {"AGDE NORD", {"AGDE"}, true},
      {"PÉAGE DE VIENNE NORD", {"VIENNE NORD"}, true},
      {"BARRIÈRE DE CHANAS", {"CHANAS"}, true},
      {"SAINT ARNOULT", {"PÉAGE DE SAINT ARNOULT"}, true},
      {"BARRIERE DE SAINT ARNOULT", {"PÉAGE DE SAINT ARNOULT"}, true},
  };
  for (const Case& c : cases) {
    expect_suggestions(matcher, c);
  }
}

// Rules that work alone must also work together. "PEAGE DE ST ETIENE CHATEAUCREUX" has toll gate
// words in front, an abbreviation, no accents and a missing N, and must still lead to one clear
// name. "DABEAU LISLE" needs the single letters joined to their neighbours before the order of the
// words is compared.
TEST(StationMatcherTest, SuggestsTheNameWhenDifferencesCombine) {
  const StationMatcher matcher(known_stations);
  const Case cases[] = {
      {"PEAGE DE ST ETIENE CHATEAUCREUX", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},
      {"STE FOY LES LION", {"SAINTE FOY LÈS LYON"}, true},
      {"NORD MONTELIMAR", {"MONTÉLIMAR NORD"}, true},
      {"LISLE DABEAU NORD", {"L ISLE D ABEAU"}, true},
      {"DABEAU LISLE", {"L ISLE D ABEAU"}, true},
      {"BOURGOIN JALIEU NORD", {"BOURGOIN JALLIEU"}, true},
      {"CHATEAUCREUX ST ETIENNE", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},
      {"PÉAGE DE MT DE MARSAM", {"MONT DE MARSAN"}, true},
      {"ST CHAMMOND", {"SAINT CHAMOND"}, true},
  };
  for (const Case& c : cases) {
    expect_suggestions(matcher, c);
  }
}

// Guards the limits of the rules, so loosening one of them should show up here. "AGDR" is one
// letter away from AGDE but gets nothing, being so short. A single missing word is accepted only
// up to a certain share of the name: "BOURGOIN" finds BOURGOIN JALLIEU in an earlier test, leaving
// out 7 letters and keeping 8, whereas "JALLIEU" would leave out 8 and keep 7. One case here does
// expect a name, to show that one missing word passes where two do not.
TEST(StationMatcherTest, SuggestsNothingForANameThatResemblesNone) {
  const StationMatcher matcher(known_stations);
  const Case cases[] = {
      {"AIRE DE SERVICE 12 3", {}, false},
      {"PARIS", {}, false},
      {"LYON", {}, false},   // one word of a known name is not that name
      {"NORD", {}, false},   // nor is a word that the name only ends with
      {"SAINT", {}, false},  // nor one it begins with
      {"AGDR", {}, false},   // too short for a typing mistake
      {"VALENCIENNES", {}, false},
      {"JALLIEU", {}, false},  // the word left out would be the longer part
      {"SAINT ÉTIENNE", {"SAINT ÉTIENNE CHÂTEAUCREUX"}, true},  // not LA TERRASSE: 2 words
      {"BOURGOIN JALLIEU NORD EST", {}, false},                 // two words more
      {"MONTÉLIMAR OUEST", {}, false},
      {"", {}, false},
      {" ", {}, false},
  };
  for (const Case& c : cases) {
    expect_suggestions(matcher, c);
  }
}

// Fixes the three sort keys in turn. For "VIENNE" each candidate has one word more, so the cost
// ties and the size of that word decides: SUD has 3 bytes, NORD 4, and PÉAGE 6 because É takes two
// in UTF-8. For "MÂCON", EST and SUD tie on size as well, and E sorts before S. Ties in cost leave
// the best name not clear.
TEST(StationMatcherTest, OrdersNamesByCostThenDifferencesThenBytes) {
  const StationMatcher matcher(known_stations);
  const Case cases[] = {
      // A word left out either way: the shorter word differs in fewer bytes.
      {"VIENNE", {"VIENNE SUD", "VIENNE NORD", "VIENNE PÉAGE"}, false},
      // Equal cost, equal differences: byte order.
      {"MÂCON", {"MÂCON EST", "MÂCON SUD", "MÂCON NORD"}, false},
      // A typing mistake beats a word more or less, by one mistake's worth: clear.
      {"VALENCE NORF", {"VALENCE NORD"}, true},
      {"VIENNE NORF", {"VIENNE NORD"}, true},
  };
  for (const Case& c : cases) {
    expect_suggestions(matcher, c);
  }
}

// Toll gate words present on one side alone cost something, but less than a word more or less.
// "PÉAGE DE VIENNE" therefore puts VIENNE first and clear, and PÉAGE DE VIENNE NORD ahead of
// VIENNE SUD, as both have a word more but the former has gate words too. PÉAGE and BARRIÈRE count
// as the same kind of prefix, so "PÉAGE DE MÂCON" prefers BARRIÈRE DE MÂCON, though by too little
// to be clear.
TEST(StationMatcherTest, TollGateWordsInFrontCostLittle) {
  const StationMatcher matcher(
      {"VIENNE", "PÉAGE DE VIENNE NORD", "VIENNE SUD", "MÂCON", "BARRIÈRE DE MÂCON"});
  const Case cases[] = {
      {"PÉAGE DE VIENNE", {"VIENNE", "PÉAGE DE VIENNE NORD", "VIENNE SUD"}, true},
      {"VIENNE NORD", {"PÉAGE DE VIENNE NORD", "VIENNE"}, true},
      {"PÉAGE DE MÂCON", {"BARRIÈRE DE MÂCON", "MÂCON"}, false},
  };
  for (const Case& c : cases) {
    expect_suggestions(matcher, c);
  }
}

// Names that become the same words once accents and abbreviations are set aside cannot be told
// apart by cost. The spelling closest to the input then comes first, but the flag stays false,
// since either could be meant.
TEST(StationMatcherTest, SpellingsOfOneNameThatBothExistAreNotClearlyApart) {
  const StationMatcher matcher({"ÉVRY", "EVRY", "EVRY COURCOURONNES", "SAINT AVOLD", "ST AVOLD"});
  const Case cases[] = {
      {"ÈVRY", {"ÉVRY", "EVRY"}, false},
      {"evry", {"EVRY", "ÉVRY"}, false},
      {"SAINT AVOL", {"SAINT AVOLD", "ST AVOLD"}, false},
  };
  for (const Case& c : cases) {
    expect_suggestions(matcher, c);
  }
}

TEST(StationMatcherTest, GivesTheSameAnswersWhateverTheOrderAndRepeatsOfTheNames) {
  std::vector<std::string> shuffled = known_stations;
  // Reversing the list and repeating its first five names gives 39 entries for 34 names. The size
  // check below expects the repeats to be dropped, and the answers must not depend on which entry
  // came first.
  std::reverse(shuffled.begin(), shuffled.end());
  shuffled.insert(shuffled.end(), known_stations.begin(), known_stations.begin() + 5);
  const StationMatcher matcher(known_stations);
  const StationMatcher other(shuffled);
  EXPECT_EQ(other.size(), known_stations.size());
  const std::vector<std::string> unmatched = {"VIENNE", "MÂCON",           "ST CHAMMOND",
                                              "PARIS",  "PÉAGE DE VIENNE", "LISLE DABEAU"};
  const std::vector<StationSuggestions> all = matcher.suggest_all(unmatched);
  // Stops the test here if the counts differ, because the loop below indexes both lists with the
  // same i.
  ASSERT_EQ(all.size(), unmatched.size());
  EXPECT_EQ(other.suggest_all(unmatched), all);
  for (std::size_t i = 0; i < unmatched.size(); ++i) {
    EXPECT_EQ(matcher.suggest(unmatched[i]), all[i]) << "unmatched: " << unmatched[i];
  }
}

// Names far longer than any station's follow the same rules: no length or letter count is
// cut short.
TEST(StationMatcherTest, SuggestsForNamesOfAnyLength) {
  // A fixed seed gives the same words on each run. The lambda captures the state by reference, so
  // the second word continues the sequence and differs from the first.
  std::uint32_t state = 12345;
  const auto made_up_word = [&] {
    std::string word;
    // 66,000 letters is more than 65,535, the largest value of a 16-bit counter, so a length kept
    // in one would wrap around.
    for (int i = 0; i < 66'000; ++i) {
      state = state * 1103515245 + 12345;
      word += static_cast<char>('A' + (state >> 16) % 26);
    }
    return word;
  };
  // Takes its argument by value, so the original word stays intact, and changes one letter in the
  // middle. Choosing 'B' where an 'A' stands ensures that the letter really changes.
  const auto misspelt_word = [](std::string word) {
    word[33'000] = word[33'000] == 'A' ? 'B' : 'A';
    return word;
  };
  const std::string long_word = made_up_word();
  const std::string other_long_word = made_up_word();
  const std::string misspelt = misspelt_word(long_word);
  // The known names by the short labels that the failure messages show.
  const std::vector<std::pair<std::string, std::string>> known = {
      {"long", long_word},
      {"long NORD", long_word + " NORD"},
      {"long other", long_word + " " + other_long_word},
      {"256 A, BCDEF", std::string(256, 'A') + "BCDEF"},
      {"VIENNE", "VIENNE"}};
  std::vector<std::string> names;
  for (const auto& [label, name] : known) {
    names.push_back(name);
  }
  const StationMatcher matcher(names);
  // Turns suggested names back into their labels, so that a failure prints a few words and not
  // strings of 66,000 letters. A name that was never given to the matcher would show as "?".
  const auto labels_of = [&](const std::string& unmatched) {
    std::vector<std::string> labels;
    for (const std::string& name : matcher.suggest(unmatched).names) {
      const auto found = std::find_if(known.begin(), known.end(),
                                      [&](const auto& entry) { return entry.second == name; });
      labels.push_back(found == known.end() ? "?" : found->first);
    }
    return labels;
  };
  // Owns its strings, unlike Case, because the long names are put together at run time and a view
  // of such a temporary would dangle.
  struct LongCase {
    std::string label;
    std::string unmatched;
    std::vector<std::string> suggested;
  };
  // 256 letters A are one more than an 8-bit count can hold. Against "256 A, BCDEF", 255 A is one
  // letter short. With the B moved to the front the letter counts are equal, yet it takes two
  // mistakes: one B removed and one added. 250 A is six letters short and finds nothing.
  const LongCase cases[] = {
      {"long, a letter changed", misspelt, {"long", "long NORD", "long other"}},
      {"long NORD, a letter changed", misspelt + " NORD", {"long NORD", "long"}},
      // A word as long as the rest taken out of the known name.
      {"other, a letter changed", misspelt_word(other_long_word), {"long other"}},
      {"255 A, BCDEF", std::string(255, 'A') + "BCDEF", {"256 A, BCDEF"}},
      {"B, 256 A, CDEF", "B" + std::string(256, 'A') + "CDEF", {"256 A, BCDEF"}},
      {"250 A, BCDEF", std::string(250, 'A') + "BCDEF", {}},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(labels_of(c.unmatched), c.suggested) << c.label;
  }
}

// Unlike suggest, knows compares names as written: the form without accents is not known, nor is
// "VIENNE", although longer names begin with it. A matcher built from no names knows not even the
// empty name and suggests nothing.
TEST(StationMatcherTest, KnowsExactlyTheNamesItWasBuiltFrom) {
  const StationMatcher matcher(known_stations);
  EXPECT_TRUE(matcher.knows("SAINT ÉTIENNE CHÂTEAUCREUX"));
  EXPECT_TRUE(matcher.knows("VIENNE PÉAGE"));
  EXPECT_FALSE(matcher.knows("SAINT ETIENNE CHATEAUCREUX"));
  EXPECT_FALSE(matcher.knows("VIENNE"));
  EXPECT_FALSE(StationMatcher({}).knows(""));
  EXPECT_EQ(StationMatcher({}).suggest("VIENNE"), StationSuggestions{});
}
