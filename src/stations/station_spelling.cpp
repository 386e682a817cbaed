#include "stations/station_spelling.hpp"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

#include "io/exit_status.hpp"

namespace {

// How French place names are shortened, and what the words stand for. Keep this short: each
// line makes the short form match the long one anywhere in any name.
struct Abbreviation {
  std::string_view short_form;
  std::string_view words;
};
constexpr Abbreviation abbreviations[] = {
    {"ST", "SAINT"}, {"STE", "SAINTE"}, {"STS", "SAINTS"}, {"STES", "SAINTES"},
    {"MT", "MONT"},  {"GD", "GRAND"},   {"GDE", "GRANDE"}, {"ND", "NOTRE DAME"},
};

// Words that name the toll gate rather than the place, when they come first.
constexpr std::string_view toll_gate_words[] = {"PEAGE", "BARRIERE"};
constexpr std::string_view toll_gate_links[] = {"DE", "DU", "DES", "D"};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters and digits in upper case; every other byte, ASCII or not, becomes a space.
void keep_letters_and_digits(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      c = ' ';
    }
  }
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t begin = text.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    words.emplace_back(text.substr(begin, end - begin));
    at = end;
  }
  return words;
}

template <std::size_t N>
bool is_one_of(std::string_view word, const std::string_view (&list)[N]) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

}  // namespace

struct StationSpelling::Transliteration {
  Transliteration() {
    UErrorCode status = U_ZERO_ERROR;
    decomposition = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || decomposition == nullptr) {
      fatal("cannot set up the transliteration of station names: {}", u_errorName(status));
    }
  }

  // `text` through the whole transliteration. Its rules are set up at the first name that
  // needs them, which few do (setting them up takes longer than a small run), and they are
  // used by one thread at a time.
  void transliterate(icu::UnicodeString& text) {
    const std::lock_guard lock(rules_mutex);
    if (rules == nullptr) {
      UErrorCode status = U_ZERO_ERROR;
      rules.reset(
          icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
      if (U_FAILURE(status) || rules == nullptr) {
        fatal("cannot set up the transliteration of station names: {}", u_errorName(status));
      }
    }
    rules->transliterate(text);
  }

  // `text` without its marks when that leaves plain ASCII, as the transliteration would give
  // it; otherwise nothing.
  std::optional<std::string> without_marks(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = decomposition->normalize(text, status);
    if (U_FAILURE(status)) {
      return std::nullopt;
    }
    std::string plain;
    for (int32_t i = 0; i < decomposed.length();) {
      const UChar32 c = decomposed.char32At(i);
      i += U16_LENGTH(c);
      if (u_charType(c) == U_NON_SPACING_MARK) {
        continue;
      }
      if (c >= 0x80) {
        return std::nullopt;
      }
      plain += static_cast<char>(c);
    }
    return plain;
  }

  std::mutex rules_mutex;
  std::unique_ptr<icu::Transliterator> rules;       // under `rules_mutex`
  const icu::Normalizer2* decomposition = nullptr;  // ICU's own, never freed; thread-safe
};

StationSpelling::StationSpelling() : transliteration_(std::make_unique<Transliteration>()) {}
StationSpelling::StationSpelling(StationSpelling&&) noexcept = default;
StationSpelling& StationSpelling::operator=(StationSpelling&&) noexcept = default;
StationSpelling::~StationSpelling() = default;

std::string StationSpelling::fold(std::string_view text) const {
  std::string folded;
  if (is_ascii(text)) {
    folded.assign(text);
  } else {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Most accented letters are a plain letter and marks: taking the marks off gives what the
    // whole transliteration gives, many times faster.
    if (auto plain = transliteration_->without_marks(unicode)) {
      folded = std::move(*plain);
    } else {
      transliteration_->transliterate(unicode);
      unicode.toUTF8String(folded);
    }
  }
  keep_letters_and_digits(folded);
  return folded;
}

StationWords StationSpelling::words(std::string_view normal_form) const {
  return station_words(fold(normal_form));
}

StationWords station_words(std::string_view folded) {
  std::vector<std::string> written_out;
  for (std::string& word : split_words(folded)) {
    const auto* abbreviation =
        std::find_if(std::begin(abbreviations), std::end(abbreviations),
                     [&](const Abbreviation& a) { return a.short_form == word; });
    if (abbreviation == std::end(abbreviations)) {
      written_out.push_back(std::move(word));
      continue;
    }
    for (std::string& long_word : split_words(abbreviation->words)) {
      written_out.push_back(std::move(long_word));
    }
  }

  StationWords result;
  // "BARRIERE DE PEAGE DE VIENNE" is VIENNE too, but "PEAGE" alone stays a name.
  std::size_t first = 0;
  while (written_out.size() - first >= 2 && is_one_of(written_out[first], toll_gate_words)) {
    ++first;
    if (written_out.size() - first >= 2 && is_one_of(written_out[first], toll_gate_links)) {
      ++first;
    }
    result.toll_gate_prefix = true;
  }
  // An elided article or preposition ("L'", "D'") stands or falls with its space: keep it
  // with the word it belongs to. A one-letter word at the end stays as it is.
  std::string pending;
  for (std::size_t i = first; i < written_out.size(); ++i) {
    pending += written_out[i];
    if (written_out[i].size() == 1 && i + 1 < written_out.size() && written_out[i][0] >= 'A') {
      continue;
    }
    result.words.push_back(std::move(pending));
    pending.clear();
  }
  return result;
}
