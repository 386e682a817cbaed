#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the spellings of one station have in common, as the station matcher compares them.
struct StationWords {
  // Upper-case ASCII letters and digits, abbreviations written out, each one-letter word
  // joined to the word after it ("L ISLE D ABEAU" and "LISLE DABEAU" both give LISLE, DABEAU).
  std::vector<std::string> words;
  // A leading "PEAGE" or "BARRIERE" (with "DE", "DU", "DES" or "D" after it) was left out.
  bool toll_gate_prefix = false;
  bool operator==(const StationWords&) const = default;
};

// Folds station names to plain letters with ICU: the marks of accented letters taken off after
// canonical decomposition, and what that leaves outside ASCII through ICU's transliteration
// (any script to Latin, then Latin to ASCII). É gives E, Ç gives C, Œ gives OE, ß gives SS.
// One object may fold names on several threads at once.
class StationSpelling {
 public:
  // Fatal when ICU cannot provide the decomposition, or later the transliteration.
  StationSpelling();
  StationSpelling(StationSpelling&&) noexcept;
  StationSpelling& operator=(StationSpelling&&) noexcept;
  ~StationSpelling();

  // `text` in upper-case ASCII letters and digits, every other character a space. ASCII text
  // does not reach ICU.
  [[nodiscard]] std::string fold(std::string_view text) const;

  // The words of the station name `normal_form`: `fold`, then `station_words`.
  [[nodiscard]] StationWords words(std::string_view normal_form) const;

 private:
  struct Transliteration;
  std::unique_ptr<Transliteration> transliteration_;
};

// The words of `folded`, a name that `StationSpelling::fold` gave: split at spaces, the
// abbreviations of French place names written out (ST as SAINT, STE as SAINTE, ...), a leading
// toll gate word left out when other words follow, and each one-letter word joined to the next.
[[nodiscard]] StationWords station_words(std::string_view folded);
