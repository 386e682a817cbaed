/*
 * Joins the names in one pass, choosing each separator by position: of three, index 1 follows a
 * comma, index 2 "or".
 */
#include "report/suggestion_phrase.hpp"

std::string suggestion_phrase(const std::vector<std::string>& suggestions) {
  if (suggestions.empty()) {
    return "no close name";
  }
  std::string phrase = "did you mean ";
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    if (i > 0) {
      phrase += i + 1 == suggestions.size() ? " or " : ", ";
    }
    phrase += suggestions[i];
  }
  phrase += '?';
  return phrase;
}
