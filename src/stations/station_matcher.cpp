#include "stations/station_matcher.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "stations/edit_distance.hpp"
#include "stations/station_spelling.hpp"

namespace {

// Costs in quarters of a typing mistake, so that they add up exactly.
constexpr int mistake_cost = 4;
constexpr int reorder_cost = 2;
constexpr int word_cost = 8;
constexpr int toll_gate_cost = 1;

// The bytes in which suggestions of equal cost differ from the unmatched name are counted up to
// this many; more count as one more, and byte order decides between such names.
constexpr int counted_differences = 255;

// How many of the names sharing the most with an unmatched name are compared with it.
constexpr std::size_t candidate_cap = 32;

// Which features of an unmatched name a query reads the lists of: its `always_used` rarest;
// any found in no more than `rare_share` of the keys (or `rare_floor` keys); and, when found in
// no more than `common_cap` keys, its `rarest_used` rarest and the rarest of each word of three
// letters or more. A
// feature that many names have tells little about which one is meant, and reading its long list
// would cost most of a query; but the rarest features may all come from one word, and the others
// are needed to choose among the names that have it.
constexpr std::size_t always_used = 3;
constexpr std::size_t rare_share = 512;
constexpr std::size_t rare_floor = 64;
constexpr std::size_t rarest_used = 10;
constexpr std::size_t common_cap = 8192;

// Typing mistakes allowed between two names whose shorter one has `letters` letters.
int allowed_mistakes(std::size_t letters) {
  if (letters < 5) {
    return 0;
  }
  return letters < 9 ? 1 : 2;
}

// What the index looks names up by: the trigrams of each word with a mark '#' before and after
// it, as numbers below `trigram_count`; and for each word of three letters or more, its letters
// in alphabetical order, which a swap of two letters keeps, as one of `anagram_buckets` numbers
// after them.
constexpr std::uint32_t trigram_radix = 37;
constexpr std::uint32_t trigram_count = trigram_radix * trigram_radix * trigram_radix;
constexpr std::uint32_t anagram_buckets = 1U << 16;
constexpr std::uint32_t feature_count = trigram_count + anagram_buckets;

std::uint32_t trigram_digit(char c) {
  if (c >= 'A' && c <= 'Z') {
    return static_cast<std::uint32_t>(c - 'A') + 1;
  }
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint32_t>(c - '0') + 27;
  }
  return 0;
}

std::uint32_t anagram_feature(std::string_view word, std::string& sorted) {
  sorted.assign(word);
  std::sort(sorted.begin(), sorted.end());
  std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
  for (const char c : sorted) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  }
  return trigram_count + static_cast<std::uint32_t>(hash % anagram_buckets);
}

// One name's words as they are compared, and its letters without the spaces.
struct WordList {
  std::vector<std::string_view> words;
  std::string letters;
  // How often each letter or digit occurs, by `trigram_digit`.
  std::array<std::uint32_t, trigram_radix> counts{};

  void assign(std::string_view spaced) {
    clear();
    std::size_t begin = 0;
    while (begin < spaced.size()) {
      const std::size_t end = std::min(spaced.find(' ', begin), spaced.size());
      add(spaced.substr(begin, end - begin));
      begin = end + 1;
    }
  }
  void assign_without(const WordList& list, std::size_t left_out) {
    clear();
    for (std::size_t i = 0; i < list.words.size(); ++i) {
      if (i != left_out) {
        add(list.words[i]);
      }
    }
  }

 private:
  void clear() {
    words.clear();
    letters.clear();
    counts.fill(0);
  }
  void add(std::string_view word) {
    words.push_back(word);
    letters += word;
    for (const char c : word) {
      ++counts[trigram_digit(c)];
    }
  }
};

using LetterCounts = std::array<std::uint32_t, trigram_radix>;

// At least the number of mistakes between any orders of words with the letter counts `a` and
// `b`: each mistake changes the counts of letters by two at most.
std::size_t fewest_mistakes(const LetterCounts& a, const LetterCounts& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < trigram_radix; ++i) {
    changed += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  }
  return (changed + 1) / 2;
}

// Calls `visit(feature)` for each feature of `word`, perhaps more than once for one feature.
template <typename Visit>
void for_each_feature(std::string_view word, std::string& sorted, Visit&& visit) {
  std::uint32_t window = 0;
  const std::size_t end = word.size() + 1;
  for (std::size_t i = 0; i <= end; ++i) {
    const char c = i == 0 || i == end ? '#' : word[i - 1];
    window = (window * trigram_radix + trigram_digit(c)) % trigram_count;
    if (i >= 2) {
      visit(window);
    }
  }
  if (word.size() >= 3) {
    visit(anagram_feature(word, sorted));
  }
}

// The distinct features of `list`, in increasing order.
void collect_features(const WordList& list, std::vector<std::uint32_t>& features,
                      std::string& sorted) {
  features.clear();
  for (const std::string_view word : list.words) {
    for_each_feature(word, sorted, [&](std::uint32_t feature) { features.push_back(feature); });
  }
  std::sort(features.begin(), features.end());
  features.erase(std::unique(features.begin(), features.end()), features.end());
}

// A feature of an unmatched name, the first of its words that has it, and how many keys have it.
struct WordFeature {
  std::uint32_t feature = 0;
  std::uint32_t word = 0;
  std::uint32_t keys = 0;
};

struct Spelled {
  WordList list;
  bool toll_gate_prefix = false;
};

// The costs of the suggestion rules, with the buffers they need kept from name to name.
class SuggestionRules {
 public:
  // The cost of the known name `known` as a suggestion for `unmatched`, or nothing when it is
  // not one.
  std::optional<int> cost(const Spelled& unmatched, const Spelled& known) {
    std::optional<int> cost = words_cost(unmatched.list, known.list, 0);
    // Taking a word out costs more than anything else: no need when something else matched.
    if (!cost || *cost > word_cost) {
      keep_cheaper(cost, without_a_word(unmatched.list, known.list, true));
      keep_cheaper(cost, without_a_word(known.list, unmatched.list, false));
    }
    if (cost && unmatched.toll_gate_prefix != known.toll_gate_prefix) {
      *cost += toll_gate_cost;
    }
    return cost;
  }

 private:
  static void keep_cheaper(std::optional<int>& cost, std::optional<int> other) {
    if (other && (!cost || *other < *cost)) {
      cost = other;
    }
  }

  // The cost of `a` against `b` as they stand, in the same order or in another one, with
  // `fewer_mistakes` taken off the allowance.
  static std::optional<int> words_cost(const WordList& a, const WordList& b, int fewer_mistakes) {
    const std::size_t a_letters = a.letters.size();
    const std::size_t b_letters = b.letters.size();
    const int allowance =
        std::max(0, allowed_mistakes(std::min(a_letters, b_letters)) - fewer_mistakes);
    // Both ways of comparing need at least as many mistakes as the lengths differ.
    const std::size_t difference =
        a_letters > b_letters ? a_letters - b_letters : b_letters - a_letters;
    if (difference > static_cast<std::size_t>(allowance) ||
        fewest_mistakes(a.counts, b.counts) > static_cast<std::size_t>(allowance)) {
      return std::nullopt;
    }
    std::optional<int> cost;
    if (const int mistakes = edit_distance(a.letters, b.letters, allowance);
        mistakes <= allowance) {
      cost = mistakes * mistake_cost;
    }
    if ((!cost || *cost > reorder_cost) && a.words.size() == b.words.size() &&
        a.words.size() >= 2) {
      if (const auto mistakes = paired_mistakes(a.words, b.words, allowance)) {
        keep_cheaper(cost, reorder_cost + *mistakes * mistake_cost);
      }
    }
    return cost;
  }

  // The mistakes between `a` and `b` when each word of `a` is paired with the closest word of
  // `b` not yet paired, or nothing when that needs more than `allowance`.
  static std::optional<int> paired_mistakes(const std::vector<std::string_view>& a,
                                            const std::vector<std::string_view>& b, int allowance) {
    constexpr std::size_t most_words = 64;
    if (b.size() > most_words) {
      return std::nullopt;
    }
    std::uint64_t paired = 0;
    int total = 0;
    for (const std::string_view word : a) {
      std::size_t best = b.size();
      int best_mistakes = allowance - total + 1;
      for (std::size_t k = 0; k < b.size() && best_mistakes > 0; ++k) {
        if ((paired >> k & 1U) == 0) {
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
      paired |= std::uint64_t{1} << best;
      total += best_mistakes;
    }
    return total;
  }

  // The best cost between `other` and the words of `longer` with one of them taken out, the
  // unmatched name's words first when `longer_is_unmatched`.
  std::optional<int> without_a_word(const WordList& longer, const WordList& other,
                                    bool longer_is_unmatched) {
    std::optional<int> best;
    if (longer.words.size() < 2) {
      return best;
    }
    const std::size_t letters = longer.letters.size();
    for (std::size_t out = 0; out < longer.words.size(); ++out) {
      const std::string_view word = longer.words[out];
      const std::size_t left = letters - word.size();
      // With a word taken out at most one mistake is allowed, so the rest must be about as long
      // as the other name; and a word like the one before it leaves the same rest.
      if (word.size() > left || left + 1 < other.letters.size() ||
          left > other.letters.size() + 1 || (out > 0 && longer.words[out - 1] == word)) {
        continue;
      }
      // The letters of the rest rule most words out before the rest is put together, which
      // takes as long as the name.
      LetterCounts rest_counts = longer.counts;
      for (const char c : word) {
        --rest_counts[trigram_digit(c)];
      }
      if (fewest_mistakes(rest_counts, other.counts) > 1) {
        continue;
      }
      rest_.assign_without(longer, out);
      // A short word taken out must not leave room for two mistakes that hide another word.
      keep_cheaper(best,
                   longer_is_unmatched ? words_cost(rest_, other, 1) : words_cost(other, rest_, 1));
    }
    if (best) {
      *best += word_cost;
    }
    return best;
  }

  WordList rest_;
};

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
    bool toll_gate_prefix = false;
  };
  // What the lengths of a key's words allow, read for every key a query meets: kept to eight
  // bytes. The letters count in full; a word's length stops at `long_word`, which stands for
  // any length from there on. A key of one word has it as its shortest word.
  static constexpr std::uint16_t long_word = 0xFFFF;
  struct Shape {
    std::uint32_t letters = 0;
    std::uint16_t shortest_word = long_word;
    std::uint16_t longest_word = 0;
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  using FoldedWords = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

  // What one query needs besides the index, kept from query to query.
  struct Scratch {
    std::vector<std::uint32_t> score;  // weights of the features shared with the query, by key
    std::vector<std::uint32_t> touched;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ranked;  // rank and key
    std::vector<std::uint32_t> candidates;
    std::vector<WordFeature> features;
    std::vector<std::uint32_t> read_from_word;  // features read, by word of the unmatched name
    std::string sorted;
    std::vector<bool> lengths;  // letters a known name may have, for `may_suit`
    FoldedWords folded_words;
    Spelled unmatched;
    Spelled known;
    SuggestionRules rules;
  };

  StationSpelling spelling;
  std::vector<std::string> names;  // distinct, in the order first given
  std::unordered_set<std::string_view, TextHash, std::equal_to<>> known_names;  // of `names`
  std::vector<Key> keys;
  std::vector<Shape> shapes;              // by key
  std::vector<std::uint32_t> key_hashes;  // by key, to order keys whatever the order of names
  std::string key_text;
  std::vector<std::uint32_t> key_names_begin;  // names of key k: key_names[begin[k], begin[k+1])
  std::vector<std::uint32_t> key_names;
  std::vector<std::uint32_t> feature_begin;  // keys of feature f: postings[begin[f], begin[f+1])
  std::vector<std::uint32_t> postings;
  // What sharing feature f tells, the more the fewer keys have it: 16 log2(keys / keys with f).
  std::vector<std::uint16_t> feature_weight;

  std::uint32_t keys_with(std::uint32_t feature) const {
    return feature_begin[feature + 1] - feature_begin[feature];
  }

  // `name` folded word by word, each word through ICU at most once per `cache`.
  std::string fold(std::string_view name, FoldedWords& cache) const {
    if (is_ascii(name)) {
      return spelling.fold(name);
    }
    std::string folded;
    for (const std::string_view word : split_at_spaces(name)) {
      auto found = cache.find(word);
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

  // Sets `lengths[n]` when a known name of `n` letters could be compared with `unmatched` as
  // they stand or with a word taken out of `unmatched`.
  static void set_lengths(const WordList& unmatched, std::vector<bool>& lengths) {
    const std::size_t letters = unmatched.letters.size();
    lengths.assign(letters + 3, false);
    for (std::size_t n = letters > 2 ? letters - 2 : 0; n <= letters + 2; ++n) {
      const std::size_t difference = n > letters ? n - letters : letters - n;
      if (difference <= static_cast<std::size_t>(allowed_mistakes(std::min(n, letters)))) {
        lengths[n] = true;
      }
    }
    if (unmatched.words.size() < 2) {
      return;
    }
    for (const std::string_view word : unmatched.words) {
      const std::size_t left = letters - word.size();
      if (word.size() <= left) {
        // With a word taken out, one mistake at most.
        for (std::size_t n = left > 0 ? left - 1 : 0; n <= left + 1; ++n) {
          lengths[n] = true;
        }
      }
    }
  }

  // Whether some rule could accept a key of `shape` for `unmatched` by the lengths alone.
  static bool may_suit(const WordList& unmatched, const std::vector<bool>& lengths,
                       const Shape& shape) {
    if (shape.letters < lengths.size() && lengths[shape.letters]) {
      return true;
    }
    // One word (the shortest is all the letters) leaves none to take out.
    if (shape.shortest_word >= shape.letters) {
      return false;
    }
    // A word of the key taken out: between `shape.letters - letters - 1` and
    // `shape.letters - letters + 1` letters long, and no longer than the rest.
    const std::size_t letters = unmatched.letters.size();
    const std::size_t known = shape.letters;
    if (known + 1 < letters) {
      return false;
    }
    const std::size_t low = known > letters + 1 ? known - letters - 1 : 0;
    const std::size_t high = std::min(known + 1 - letters, known / 2);
    return low <= high && (low <= shape.longest_word || shape.longest_word == long_word) &&
           high >= shape.shortest_word;
  }

  void build(const std::vector<std::string>& station_names);
  void add_key(const StationWords& spelled, std::string_view words);
  void index_features();
  StationSuggestions suggest(std::string_view normal_form, Scratch& scratch) const;
  void find_candidates(const WordList& unmatched, Scratch& scratch) const;
};

void StationMatcher::Index::build(const std::vector<std::string>& station_names) {
  // `names` never grows past this, so that the views in `known_names` stay valid.
  names.reserve(station_names.size());
  known_names.reserve(station_names.size());
  for (const std::string& name : station_names) {
    if (!known_names.contains(name)) {
      names.push_back(name);
      known_names.insert(names.back());
    }
  }

  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> key_ids;
  FoldedWords folded_words;
  std::vector<std::uint32_t> key_of_name(names.size());
  std::string words;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const StationWords spelled = station_words(fold(names[n], folded_words));
    // The toll gate mark comes first so that it cannot be taken for a word.
    words.assign(1, spelled.toll_gate_prefix ? '1' : '0');
    for (const std::string& word : spelled.words) {
      if (words.size() > 1) {
        words += ' ';
      }
      words += word;
    }
    auto found = key_ids.find(words);
    if (found == key_ids.end()) {
      found = key_ids.emplace(words, static_cast<std::uint32_t>(keys.size())).first;
      add_key(spelled, std::string_view(words).substr(1));
    }
    key_of_name[n] = found->second;
  }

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
  index_features();
}

void StationMatcher::Index::add_key(const StationWords& spelled, std::string_view words) {
  const auto word_length = [](std::size_t size) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(size, long_word));
  };
  Shape shape;
  std::size_t letters = 0;
  for (const std::string& word : spelled.words) {
    letters += word.size();
    shape.shortest_word = std::min(shape.shortest_word, word_length(word.size()));
    shape.longest_word = std::max(shape.longest_word, word_length(word.size()));
  }
  shape.letters = static_cast<std::uint32_t>(
      std::min<std::size_t>(letters, std::numeric_limits<std::uint32_t>::max()));
  std::uint32_t hash = 0x811C9DC5U;  // FNV-1a
  for (const char c : words) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193U;
  }
  keys.push_back({.text_begin = static_cast<std::uint32_t>(key_text.size()),
                  .text_size = static_cast<std::uint32_t>(words.size()),
                  .toll_gate_prefix = spelled.toll_gate_prefix});
  shapes.push_back(shape);
  key_hashes.push_back(hash);
  key_text += words;
}

void StationMatcher::Index::index_features() {
  // The features of every key once, then their postings in increasing key order, each
  // feature's together.
  std::vector<std::uint32_t> all_features;
  std::vector<std::uint32_t> features;
  std::string sorted;
  WordList list;
  feature_begin.assign(feature_count + 1, 0);
  for (std::uint32_t k = 0; k < keys.size(); ++k) {
    list.assign(words_of(k));
    collect_features(list, features, sorted);
    for (const std::uint32_t feature : features) {
      ++feature_begin[feature + 1];
    }
    all_features.insert(all_features.end(), features.begin(), features.end());
    all_features.push_back(feature_count);  // the end of the key's features
  }
  for (std::uint32_t f = 0; f < feature_count; ++f) {
    feature_begin[f + 1] += feature_begin[f];
  }
  postings.resize(feature_begin.back());
  std::vector<std::uint32_t> next(feature_begin.begin(), feature_begin.end() - 1);
  std::uint32_t key = 0;
  for (const std::uint32_t feature : all_features) {
    if (feature == feature_count) {
      ++key;
    } else {
      postings[next[feature]++] = key;
    }
  }
  feature_weight.assign(feature_count, 0);
  for (std::uint32_t f = 0; f < feature_count; ++f) {
    if (const std::uint32_t count = keys_with(f); count > 0) {
      // At least 1, so that a key sharing only common features still has a score.
      feature_weight[f] = static_cast<std::uint16_t>(
          1 + std::lround(16 * std::log2(static_cast<double>(keys.size()) / count)));
    }
  }
}

void StationMatcher::Index::find_candidates(const WordList& unmatched, Scratch& scratch) const {
  std::vector<WordFeature>& features = scratch.features;
  features.clear();
  scratch.candidates.clear();
  if (unmatched.words.empty()) {
    return;
  }
  for (std::uint32_t w = 0; w < unmatched.words.size(); ++w) {
    for_each_feature(unmatched.words[w], scratch.sorted, [&](std::uint32_t feature) {
      features.push_back({.feature = feature, .word = w, .keys = 0});
    });
  }
  std::sort(features.begin(), features.end(), [](const WordFeature& a, const WordFeature& b) {
    return std::pair(a.feature, a.word) < std::pair(b.feature, b.word);
  });
  features.erase(std::unique(features.begin(), features.end(),
                             [](const WordFeature& a, const WordFeature& b) {
                               return a.feature == b.feature;
                             }),
                 features.end());
  // Rarest first, so that the common ones can be left out.
  for (WordFeature& feature : features) {
    feature.keys = keys_with(feature.feature);
  }
  std::sort(features.begin(), features.end(), [](const WordFeature& a, const WordFeature& b) {
    return std::pair(a.keys, a.feature) < std::pair(b.keys, b.feature);
  });
  const std::size_t rare = std::max(rare_floor, keys.size() / rare_share);
  scratch.read_from_word.assign(unmatched.words.size(), 0);
  scratch.score.resize(keys.size(), 0);
  scratch.touched.clear();
  for (std::size_t i = 0; i < features.size(); ++i) {
    const WordFeature& candidate = features[i];
    const std::size_t count = candidate.keys;
    const bool is_read =
        count <= rare || (i < always_used) ||
        (count <= common_cap && (i < rarest_used || (scratch.read_from_word[candidate.word] == 0 &&
                                                     unmatched.words[candidate.word].size() >= 3)));
    if (!is_read) {
      continue;
    }
    ++scratch.read_from_word[candidate.word];
    const std::uint32_t weight = feature_weight[candidate.feature];
    for (std::uint32_t p = feature_begin[candidate.feature];
         p < feature_begin[candidate.feature + 1]; ++p) {
      const std::uint32_t key = postings[p];
      if (scratch.score[key] == 0) {
        scratch.touched.push_back(key);
      }
      scratch.score[key] += weight;
    }
  }
  // Highest score first, then the closest in length, then by a hash of the words, then the
  // first key: one number to compare. A key that no rule could accept for its length alone is
  // not ranked.
  const std::size_t letters = unmatched.letters.size();
  set_lengths(unmatched, scratch.lengths);
  scratch.ranked.clear();
  for (const std::uint32_t key : scratch.touched) {
    const std::uint32_t score = scratch.score[key];
    scratch.score[key] = 0;
    const Shape& shape = shapes[key];
    if (!may_suit(unmatched, scratch.lengths, shape)) {
      continue;
    }
    const std::size_t known = shape.letters;
    const std::uint64_t closeness =
        255 - std::min<std::size_t>(known > letters ? known - letters : letters - known, 255);
    scratch.ranked.emplace_back(
        std::uint64_t{score} << 32 | closeness << 24 | (key_hashes[key] >> 8), key);
  }
  const auto better = [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  if (scratch.ranked.size() > candidate_cap) {
    std::nth_element(scratch.ranked.begin(), scratch.ranked.begin() + candidate_cap,
                     scratch.ranked.end(), better);
    scratch.ranked.resize(candidate_cap);
  }
  scratch.candidates.clear();
  for (const auto& [rank, key] : scratch.ranked) {
    scratch.candidates.push_back(key);
  }
}

StationSuggestions StationMatcher::Index::suggest(std::string_view normal_form,
                                                  Scratch& scratch) const {
  const StationWords words = station_words(fold(normal_form, scratch.folded_words));
  std::string spaced;
  for (const std::string& word : words.words) {
    spaced += spaced.empty() ? "" : " ";
    spaced += word;
  }
  scratch.unmatched.list.assign(spaced);
  scratch.unmatched.toll_gate_prefix = words.toll_gate_prefix;
  find_candidates(scratch.unmatched.list, scratch);

  struct Found {
    int cost = 0;
    int differences = 0;  // bytes that differ from the unmatched name
    std::uint32_t name = 0;
  };
  std::vector<Found> found;
  for (const std::uint32_t key : scratch.candidates) {
    scratch.known.list.assign(words_of(key));
    scratch.known.toll_gate_prefix = keys[key].toll_gate_prefix;
    const auto cost = scratch.rules.cost(scratch.unmatched, scratch.known);
    if (!cost) {
      continue;
    }
    for (std::uint32_t k = key_names_begin[key]; k < key_names_begin[key + 1]; ++k) {
      found.push_back({.cost = *cost, .differences = 0, .name = key_names[k]});
    }
  }
  // The differences only matter for the names that can make the first few.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.cost < b.cost; });
  if (found.size() > max_station_suggestions) {
    const int last_cost = found[max_station_suggestions - 1].cost;
    found.erase(std::find_if(found.begin(), found.end(),
                             [&](const Found& f) { return f.cost > last_cost; }),
                found.end());
  }
  // Only names of equal cost are told apart by their differences, counted in a band: a long
  // name would take time quadratic in its length to count them all.
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool tied = (i > 0 && found[i - 1].cost == found[i].cost) ||
                      (i + 1 < found.size() && found[i + 1].cost == found[i].cost);
    if (tied) {
      found[i].differences = edit_distance(normal_form, names[found[i].name], counted_differences);
    }
  }
  std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
    if (a.cost != b.cost || a.differences != b.differences) {
      return std::pair(a.cost, a.differences) < std::pair(b.cost, b.differences);
    }
    return names[a.name] < names[b.name];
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
  return index_->known_names.contains(normal_form);
}

StationSuggestions StationMatcher::suggest(std::string_view normal_form) const {
  Index::Scratch scratch;
  return index_->suggest(normal_form, scratch);
}

std::vector<StationSuggestions> StationMatcher::suggest_all(
    const std::vector<std::string>& normal_forms) const {
  Scratch scratch;
  std::vector<StationSuggestions> all;
  all.reserve(normal_forms.size());
  for (const std::string& normal_form : normal_forms) {
    all.push_back(suggest(normal_form, scratch));
  }
  return all;
}

struct StationMatcher::Scratch::Space {
  Index::Scratch scratch;
};

StationMatcher::Scratch::Scratch() : space_(std::make_unique<Space>()) {}
StationMatcher::Scratch::Scratch(Scratch&&) noexcept = default;
StationMatcher::Scratch& StationMatcher::Scratch::operator=(Scratch&&) noexcept = default;
StationMatcher::Scratch::~Scratch() = default;

StationSuggestions StationMatcher::suggest(std::string_view normal_form, Scratch& scratch) const {
  return index_->suggest(normal_form, scratch.space_->scratch);
}
