/*
 * Checks the wording for none, one, two and three suggestions, kept in the order given.
 */
#include "report/suggestion_phrase.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SuggestionPhraseTest, JoinsSuggestionsBestFirstOrSaysThereIsNone) {
  struct Case {
    std::vector<std::string> suggestions;
    std::string phrase;
  };
  // The last name contains a comma itself, which stays as it is beside the commas that separate
  // the names.
  const Case cases[] = {
      {{}, "no close name"},
      {{"VIENNE NORD"}, "did you mean VIENNE NORD?"},
      {{"VIENNE SUD", "VIENNE NORD"}, "did you mean VIENNE SUD or VIENNE NORD?"},
      {{"MÂCON SUD", "MÂCON NORD", "MÂCON, CENTRE"},
       "did you mean MÂCON SUD, MÂCON NORD or MÂCON, CENTRE?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggestion_phrase(c.suggestions), c.phrase) << "first of " << c.suggestions.size();
  }
}
