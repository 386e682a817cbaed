#include "stations/station_matcher.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "stations/edit_distance.hpp"
#include "stations/station_spelling.hpp"

namespace {

// Costs in quarters of a typing mistake, so that they add up exactly.
constexpr int mistake_cost = 4;
constexpr int reorder_cost = 2;
constexpr int word_cost = 8;
constexpr int toll_gate_cost = 1;

// How many of the names sharing the most trigrams with an unmatched name are compared with it.
constexpr std::size_t candidate_cap = 32;

// Typing mistakes allowed between two names whose shorter one has `letters` letters.
int allowed_mistakes(std::size_t letters) {
  if (letters < 5) {
    return 0;
  }
  return letters < 9 ? 1 : 2;
}

// A trigram of letters, digits and the mark '#' at either end of a name, as a number below
// `trigram_count`.
constexpr std::uint32_t trigram_radix = 37;
constexpr std::uint32_t trigram_count = trigram_radix * trigram_radix * trigram_radix;

std::uint32_t trigram_digit(char c) {
  if (c >= 'A' && c <= 'Z') {
    return static_cast<std::uint32_t>(c - 'A') + 1;
  }
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint32_t>(c - '0') + 27;
  }
  return 0;
}

// The distinct trigrams of `letters` with a mark before and after, in increasing order.
void collect_trigrams(std::string_view letters, std::vector<std::uint32_t>& trigrams) {
  trigrams.clear();
  if (letters.empty()) {
    return;
  }
  std::uint32_t window = 0;
  const std::size_t end = letters.size() + 1;
  for (std::size_t i = 0; i <= end; ++i) {
    const char c = i == 0 || i == end ? '#' : letters[i - 1];
    window = (window * trigram_radix + trigram_digit(c)) % trigram_count;
    if (i >= 2) {
      trigrams.push_back(window);
    }
  }
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
}

// One name's words as they are compared.
struct Spelled {
  std::vector<std::string_view> words;
  bool toll_gate_prefix = false;
};

std::size_t letter_count(const std::vector<std::string_view>& words) {
  std::size_t count = 0;
  for (const std::string_view word : words) {
    count += word.size();
  }
  return count;
}

std::string joined(const std::vector<std::string_view>& words) {
  std::string letters;
  for (const std::string_view word : words) {
    letters += word;
  }
  return letters;
}

// The mistakes between `a` and `b` when each word of `a` is paired with the closest word of
// `b` not yet paired, or nothing when that needs more than `allowance`.
std::optional<int> paired_mistakes(const std::vector<std::string_view>& a,
                                   const std::vector<std::string_view>& b, int allowance) {
  std::vector<bool> paired(b.size(), false);
  int total = 0;
  for (const std::string_view word : a) {
    std::size_t best = b.size();
    int best_mistakes = allowance - total + 1;
    for (std::size_t k = 0; k < b.size(); ++k) {
      if (!paired[k]) {
        const int mistakes = edit_distance(word, b[k], allowance - total);
        if (mistakes < best_mistakes) {
          best = k;
          best_mistakes = mistakes;
        }
      }
    }
    if (best == b.size()) {
      return std::nullopt;
    }
    paired[best] = true;
    total += best_mistakes;
  }
  return total;
}

// The cost of `a` against `b` as they stand, in the same order or in another one, with
// `fewer_mistakes` taken off the allowance.
std::optional<int> words_cost(const std::vector<std::string_view>& a,
                              const std::vector<std::string_view>& b, int fewer_mistakes) {
  const std::size_t a_letters = letter_count(a);
  const std::size_t b_letters = letter_count(b);
  const int allowance =
      std::max(0, allowed_mistakes(std::min(a_letters, b_letters)) - fewer_mistakes);
  // Both ways of comparing need at least as many mistakes as the lengths differ.
  const std::size_t difference =
      a_letters > b_letters ? a_letters - b_letters : b_letters - a_letters;
  if (difference > static_cast<std::size_t>(allowance)) {
    return std::nullopt;
  }
  std::optional<int> cost;
  if (const int mistakes = edit_distance(joined(a), joined(b), allowance); mistakes <= allowance) {
    cost = mistakes * mistake_cost;
  }
  if ((!cost || *cost > reorder_cost) && a.size() == b.size() && a.size() >= 2) {
    if (const auto mistakes = paired_mistakes(a, b, allowance)) {
      const int reordered = reorder_cost + *mistakes * mistake_cost;
      cost = cost ? std::min(*cost, reordered) : reordered;
    }
  }
  return cost;
}

// The best cost between `other` and the words of `longer` with one of them taken out, the
// unmatched name's words first when `longer_is_first`.
std::optional<int> cost_without_a_word(const std::vector<std::string_view>& longer,
                                       const std::vector<std::string_view>& other,
                                       bool longer_is_first) {
  std::optional<int> best;
  if (longer.size() < 2) {
    return best;
  }
  const std::size_t letters = letter_count(longer);
  std::vector<std::string_view> rest;
  for (std::size_t out = 0; out < longer.size(); ++out) {
    if (longer[out].size() > letters - longer[out].size()) {
      continue;
    }
    rest.assign(longer.begin(), longer.end());
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(out));
    // A short word taken out must not leave room for two mistakes that hide another word.
    const auto cost = longer_is_first ? words_cost(rest, other, 1) : words_cost(other, rest, 1);
    if (cost && (!best || *cost < *best)) {
      best = cost;
    }
  }
  return best;
}

// The cost of the known name `known` as a suggestion for `unmatched`, or nothing when it is
// not one.
std::optional<int> suggestion_cost(const Spelled& unmatched, const Spelled& known) {
  std::optional<int> cost = words_cost(unmatched.words, known.words, 0);
  if (!cost || *cost > word_cost) {
    for (const bool from_unmatched : {true, false}) {
      const auto without = from_unmatched
                               ? cost_without_a_word(unmatched.words, known.words, true)
                               : cost_without_a_word(known.words, unmatched.words, false);
      if (without && (!cost || word_cost + *without < *cost)) {
        cost = word_cost + *without;
      }
    }
  }
  if (cost && unmatched.toll_gate_prefix != known.toll_gate_prefix) {
    *cost += toll_gate_cost;
  }
  return cost;
}

std::vector<std::string_view> split_at_spaces(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    words.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return words;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

struct StationMatcher::Index {
  // One way of spelling shared by one or more known names: its words, one space apart.
  struct Key {
    std::uint32_t text_begin = 0;  // in `key_text`
    std::uint32_t text_size = 0;
    std::uint32_t letters = 0;
    bool toll_gate_prefix = false;
  };

  // What one query needs besides the index, kept from query to query.
  struct Scratch {
    std::vector<std::uint16_t> shared;  // trigrams shared with the query, by key
    std::vector<std::uint32_t> touched;
    std::vector<std::uint32_t> trigrams;
    std::unordered_map<std::string, std::string> folded_words;
  };

  StationSpelling spelling;
  std::vector<std::string> names;  // sorted, distinct
  std::vector<Key> keys;
  std::string key_text;
  std::vector<std::uint32_t> key_names_begin;  // names of key k: key_names[begin[k], begin[k+1])
  std::vector<std::uint32_t> key_names;
  std::vector<std::uint32_t> trigram_begin;  // keys of trigram t: postings[begin[t], begin[t+1])
  std::vector<std::uint32_t> postings;

  // `name` folded word by word, each word through ICU at most once per `cache`.
  std::string fold(std::string_view name,
                   std::unordered_map<std::string, std::string>& cache) const {
    if (is_ascii(name)) {
      return spelling.fold(name);
    }
    std::string folded;
    for (const std::string_view word : split_at_spaces(name)) {
      auto found = cache.find(std::string(word));
      if (found == cache.end()) {
        found = cache.emplace(std::string(word), spelling.fold(word)).first;
      }
      folded += found->second;
      folded += ' ';
    }
    return folded;
  }

  std::string_view words_of(std::uint32_t key) const {
    return std::string_view(key_text).substr(keys[key].text_begin, keys[key].text_size);
  }

  void build(const std::vector<std::string>& station_names);
  void index_trigrams();
  StationSuggestions suggest(std::string_view normal_form, Scratch& scratch) const;
  std::vector<std::uint32_t> candidates(std::string_view letters, Scratch& scratch) const;
};

void StationMatcher::Index::build(const std::vector<std::string>& station_names) {
  names = station_names;
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  std::unordered_map<std::string, std::uint32_t> key_ids;
  std::unordered_map<std::string, std::string> folded_words;
  std::vector<std::uint32_t> key_of_name(names.size());
  std::string words;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const StationWords spelled = station_words(fold(names[n], folded_words));
    // The toll gate mark comes first so that it cannot be taken for a word.
    words.assign(1, spelled.toll_gate_prefix ? '1' : '0');
    std::uint32_t letters = 0;
    for (const std::string& word : spelled.words) {
      if (words.size() > 1) {
        words += ' ';
      }
      words += word;
      letters += static_cast<std::uint32_t>(word.size());
    }
    const auto [found, is_new] = key_ids.emplace(words, static_cast<std::uint32_t>(keys.size()));
    if (is_new) {
      keys.push_back({.text_begin = static_cast<std::uint32_t>(key_text.size()),
                      .text_size = static_cast<std::uint32_t>(words.size() - 1),
                      .letters = letters,
                      .toll_gate_prefix = spelled.toll_gate_prefix});
      key_text.append(words, 1);
    }
    key_of_name[n] = found->second;
  }

  // Names by key, each key's in byte order since the names are.
  key_names_begin.assign(keys.size() + 1, 0);
  for (const std::uint32_t key : key_of_name) {
    ++key_names_begin[key + 1];
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    key_names_begin[k + 1] += key_names_begin[k];
  }
  key_names.resize(names.size());
  std::vector<std::uint32_t> next(key_names_begin.begin(), key_names_begin.end() - 1);
  for (std::size_t n = 0; n < names.size(); ++n) {
    key_names[next[key_of_name[n]]++] = static_cast<std::uint32_t>(n);
  }
  index_trigrams();
}

void StationMatcher::Index::index_trigrams() {
  // Two passes over the keys, counting and then placing, so that the postings of a trigram lie
  // together and in increasing key order.
  std::vector<std::uint32_t> trigrams;
  std::string letters;
  trigram_begin.assign(trigram_count + 1, 0);
  const auto for_each_key = [&](auto&& visit) {
    for (std::uint32_t k = 0; k < keys.size(); ++k) {
      letters.clear();
      for (const char c : words_of(k)) {
        if (c != ' ') {
          letters += c;
        }
      }
      collect_trigrams(letters, trigrams);
      for (const std::uint32_t trigram : trigrams) {
        visit(k, trigram);
      }
    }
  };
  for_each_key([&](std::uint32_t, std::uint32_t trigram) { ++trigram_begin[trigram + 1]; });
  for (std::uint32_t t = 0; t < trigram_count; ++t) {
    trigram_begin[t + 1] += trigram_begin[t];
  }
  postings.resize(trigram_begin.back());
  std::vector<std::uint32_t> next(trigram_begin.begin(), trigram_begin.end() - 1);
  for_each_key([&](std::uint32_t key, std::uint32_t trigram) { postings[next[trigram]++] = key; });
}

std::vector<std::uint32_t> StationMatcher::Index::candidates(std::string_view letters,
                                                             Scratch& scratch) const {
  collect_trigrams(letters, scratch.trigrams);
  scratch.shared.resize(keys.size(), 0);
  scratch.touched.clear();
  for (const std::uint32_t trigram : scratch.trigrams) {
    for (std::uint32_t p = trigram_begin[trigram]; p < trigram_begin[trigram + 1]; ++p) {
      const std::uint32_t key = postings[p];
      if (scratch.shared[key]++ == 0) {
        scratch.touched.push_back(key);
      }
    }
  }
  // A name that shares under a third of the shorter one's trigrams is too far to be compared.
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t key : scratch.touched) {
    const std::size_t shorter = std::min<std::size_t>(letters.size(), keys[key].letters);
    if (scratch.shared[key] * 3 >= shorter) {
      kept.push_back(key);
    }
  }
  const auto distance = [&](std::uint32_t key) {
    const std::size_t known = keys[key].letters;
    return known > letters.size() ? known - letters.size() : letters.size() - known;
  };
  const auto closer = [&](std::uint32_t a, std::uint32_t b) {
    if (scratch.shared[a] != scratch.shared[b]) {
      return scratch.shared[a] > scratch.shared[b];
    }
    if (distance(a) != distance(b)) {
      return distance(a) < distance(b);
    }
    return a < b;
  };
  if (kept.size() > candidate_cap) {
    std::nth_element(kept.begin(), kept.begin() + candidate_cap, kept.end(), closer);
    kept.resize(candidate_cap);
  }
  for (const std::uint32_t key : scratch.touched) {
    scratch.shared[key] = 0;
  }
  return kept;
}

StationSuggestions StationMatcher::Index::suggest(std::string_view normal_form,
                                                  Scratch& scratch) const {
  const StationWords unmatched_words = station_words(fold(normal_form, scratch.folded_words));
  Spelled unmatched{.words = {}, .toll_gate_prefix = unmatched_words.toll_gate_prefix};
  std::string letters;
  for (const std::string& word : unmatched_words.words) {
    unmatched.words.push_back(word);
    letters += word;
  }

  struct Found {
    int cost = 0;
    int differences = 0;  // bytes that differ from the unmatched name
    std::uint32_t name = 0;
  };
  std::vector<Found> found;
  for (const std::uint32_t key : candidates(letters, scratch)) {
    const Spelled known{.words = split_at_spaces(words_of(key)),
                        .toll_gate_prefix = keys[key].toll_gate_prefix};
    const auto cost = suggestion_cost(unmatched, known);
    if (!cost) {
      continue;
    }
    for (std::uint32_t k = key_names_begin[key]; k < key_names_begin[key + 1]; ++k) {
      const std::string& name = names[key_names[k]];
      const int most = static_cast<int>(std::max(name.size(), normal_form.size()));
      found.push_back({.cost = *cost,
                       .differences = edit_distance(normal_form, name, most),
                       .name = key_names[k]});
    }
  }
  // Names are sorted, so their index orders them in bytes.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.cost, a.differences, a.name) < std::tie(b.cost, b.differences, b.name);
  });
  StationSuggestions suggestions;
  for (std::size_t i = 0; i < found.size() && i < max_station_suggestions; ++i) {
    suggestions.names.push_back(names[found[i].name]);
  }
  suggestions.best_is_clear =
      found.size() == 1 || (found.size() >= 2 && found[1].cost - found[0].cost >= mistake_cost);
  return suggestions;
}

StationMatcher::StationMatcher(const std::vector<std::string>& station_names)
    : index_(std::make_unique<Index>()) {
  index_->build(station_names);
}

StationMatcher::StationMatcher(StationMatcher&&) noexcept = default;
StationMatcher& StationMatcher::operator=(StationMatcher&&) noexcept = default;
StationMatcher::~StationMatcher() = default;

std::size_t StationMatcher::size() const { return index_->names.size(); }

bool StationMatcher::knows(std::string_view normal_form) const {
  return std::binary_search(index_->names.begin(), index_->names.end(), normal_form);
}

StationSuggestions StationMatcher::suggest(std::string_view normal_form) const {
  Index::Scratch scratch;
  return index_->suggest(normal_form, scratch);
}

std::vector<StationSuggestions> StationMatcher::suggest_all(
    const std::vector<std::string>& normal_forms) const {
  Index::Scratch scratch;
  std::vector<StationSuggestions> all;
  all.reserve(normal_forms.size());
  for (const std::string& normal_form : normal_forms) {
    all.push_back(index_->suggest(normal_form, scratch));
  }
  return all;
}
