#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Known station names proposed for one that no price knows.
struct StationSuggestions {
  std::vector<std::string> names;  // at most `max_station_suggestions`, best first
  // The first name is clearly ahead of the second (or is alone): worth an alias line.
  bool best_is_clear = false;
  bool operator==(const StationSuggestions&) const = default;
};

inline constexpr std::size_t max_station_suggestions = 3;

// Finds the known station names that an unmatched station name is most likely a spelling of.
//
// Both names are first reduced to their words as `station_words` gives them (letters folded to
// ASCII by ICU, so case and accents do not count; ST, STE and the other abbreviations written
// out; a leading PEAGE DE or BARRIERE DE left aside; an elided L' or D' joined to its word, so
// that "L ISLE D ABEAU" and "LISLE DABEAU" are the same). A known name is then a suggestion when
// one of these holds, at the cost given in typing mistakes:
//   - its letters, read in order without spaces, are those of the unmatched name with at most
//     the allowed number of typing mistakes (a letter added, left out, changed, or two
//     neighbouring letters swapped): one mistake costs 1;
//   - it has as many words, in another order, each pair of words within the allowance
//     (the mistakes are added up): 1/2 plus 1 per mistake;
//   - either of the above holds, with one mistake fewer allowed, once one word is taken out of
//     one of the two names, provided the word taken out is no longer than the letters left:
//     2 plus the cost of what is left.
// The allowance depends on the shorter of the letters compared: no mistake below 5 letters, one
// from 5 to 8, two from 9 on. When just one of the names had the toll gate words in front, 1/4 is
// added. Anything else is no suggestion, however few names there are: a name that resembles
// nothing gets none.
//
// Suggestions come cheapest first; at equal cost, the one that differs from the unmatched name in
// fewer bytes (accents and abbreviations counted, up to 255) comes first, then the one first in
// byte order, so that the order never depends on the order of the known names. The best
// suggestion is clearly ahead when it is the only one, or when the second costs at least one
// typing mistake more.
//
// Building indexes, for every known name, the letter trigrams of its words and each word's
// letters in alphabetical order (which a swap of two letters keeps). A query scores the known
// names by the features they share with the unmatched name, the rarer the more (it reads only
// its rarest features' lists), and compares with it only the few dozen best scored whose lengths
// some rule above could accept: never every name. A matcher may answer on several threads at
// once.
class StationMatcher {
 public:
  // Indexes `station_names`, normal forms as the price table holds them; repeats are ignored.
  explicit StationMatcher(const std::vector<std::string>& station_names);
  StationMatcher(StationMatcher&&) noexcept;
  StationMatcher& operator=(StationMatcher&&) noexcept;
  ~StationMatcher();

  // Number of distinct station names known.
  [[nodiscard]] std::size_t size() const;

  // Whether `normal_form` is one of the known station names, byte for byte.
  [[nodiscard]] bool knows(std::string_view normal_form) const;

  // The suggestions for the unmatched station name `normal_form`; no names when nothing is
  // close enough.
  [[nodiscard]] StationSuggestions suggest(std::string_view normal_form) const;

  // The suggestions for each of `normal_forms`, in their order. Faster than asking for each
  // alone.
  [[nodiscard]] std::vector<StationSuggestions> suggest_all(
      const std::vector<std::string>& normal_forms) const;

  // The working space of queries, which grows with the known names: kept from one query to the
  // next, it spares each the setting up of its own. One thread at a time uses one.
  class Scratch {
   public:
    Scratch();
    Scratch(Scratch&&) noexcept;
    Scratch& operator=(Scratch&&) noexcept;
    ~Scratch();

   private:
    friend class StationMatcher;
    struct Space;
    std::unique_ptr<Space> space_;
  };

  // The same as `suggest(normal_form)`, in the working space `scratch`.
  [[nodiscard]] StationSuggestions suggest(std::string_view normal_form, Scratch& scratch) const;

 private:
  struct Index;
  std::unique_ptr<Index> index_;
};
