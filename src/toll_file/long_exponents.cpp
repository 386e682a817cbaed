#include "toll_file/long_exponents.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number_byte(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The digits of `text` from `at` on, their count.
std::size_t digits_from(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) {
    ++end;
  }
  return end - at;
}

// Rewrites the exponent of `number`, one whole number token, when it is a JSON number whose
// exponent is 10^9 or more in magnitude.
void rewrite_number(std::span<char> number) {
  const std::string_view text(number.data(), number.size());
  std::size_t at = text.starts_with('-') ? 1 : 0;
  const std::size_t integer_digits = digits_from(text, at);
  if (integer_digits == 0 || (integer_digits > 1 && text[at] == '0')) {
    return;
  }
  at += integer_digits;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction_digits = digits_from(text, at + 1);
    if (fraction_digits == 0) {
      return;
    }
    at += 1 + fraction_digits;
  }
  if (at == text.size() || (text[at] != 'e' && text[at] != 'E')) {
    return;
  }
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    ++at;
  }
  const std::size_t exponent_digits = digits_from(text, at);
  if (exponent_digits == 0 || at + exponent_digits != text.size()) {
    return;
  }
  const std::size_t leading_zeros = text.substr(at).find_first_not_of('0');
  constexpr std::size_t long_exponent_digits = 10;  // 10^9 and more
  if (leading_zeros == std::string_view::npos ||
      exponent_digits - leading_zeros < long_exponent_digits) {
    return;
  }
  const auto exponent = number.subspan(at);
  std::fill(exponent.begin(), exponent.end(), '0');
  exponent[exponent.size() - long_exponent_digits] = '1';
}

// The position of the first quote or backslash in `text` from `at` on, or its size: eight
// bytes at a time, since most of a toll file is the text of strings.
std::size_t next_quote_or_backslash(std::span<const char> text, std::size_t at) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + at, 8);
    if (has_zero_byte(chunk ^ ('"' * ones)) || has_zero_byte(chunk ^ ('\\' * ones))) {
      break;
    }
  }
  while (at < text.size() && text[at] != '"' && text[at] != '\\') {
    ++at;
  }
  return at;
}

}  // namespace

std::size_t LongExponentRewriter::rewrite(std::span<char> text, bool last) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
        ++i;
        continue;
      }
      i = next_quote_or_backslash(text, i);
      if (i == text.size()) {
        break;
      }
      if (text[i] == '\\') {
        escaped_ = true;
      } else {
        in_string_ = false;
      }
      ++i;
      continue;
    }
    const char c = text[i];
    if (in_long_number_) {
      in_long_number_ = is_number_byte(c);
      if (in_long_number_) {
        ++i;
      }
      continue;
    }
    if (c == '"') {
      in_string_ = true;
      ++i;
      continue;
    }
    if (c != '-' && !is_digit(c)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_number_byte(text[end])) {
      ++end;
    }
    if (end == text.size() && !last) {
      if (end - i <= held_limit) {
        return i;  // the number may go on in the next part
      }
      in_long_number_ = true;
      return text.size();
    }
    // A longer number is left as it is wherever it stands, so that a stream and the whole
    // text read the same.
    if (end - i <= held_limit) {
      rewrite_number(text.subspan(i, end - i));
    }
    i = end;
  }
  return text.size();
}
