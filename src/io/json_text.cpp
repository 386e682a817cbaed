#include "io/json_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// True when one of the eight bytes at `bytes` is a control character, a quote or a backslash.
bool needs_escape(const char* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  const auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & high_bits; };
  // Bytes of 0x80 and above set the high bit themselves: mask them out of the control test.
  const std::uint64_t below_space = (word - 0x20 * ones) & ~word & high_bits;
  return (below_space | has_zero_byte(word ^ ('"' * ones)) | has_zero_byte(word ^ ('\\' * ones))) !=
         0;
}

void put_escape(TextBuffer& out, unsigned char c) {
  switch (c) {
    case '"':
      out.put("\\\"");
      return;
    case '\\':
      out.put("\\\\");
      return;
    case '\b':
      out.put("\\b");
      return;
    case '\t':
      out.put("\\t");
      return;
    case '\n':
      out.put("\\n");
      return;
    case '\f':
      out.put("\\f");
      return;
    case '\r':
      out.put("\\r");
      return;
    default: {
      static constexpr std::string_view hex_digits = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
      out.put(std::string_view(escape, sizeof escape));
    }
  }
}

// Prices, and most other numbers the program writes, have at most two decimals. For a positive
// `number` that is exactly the double nearest to a whole number of hundredths below 10^15, the
// digits of those hundredths are the shortest that read back as it: no other decimal of as few
// digits comes within a unit in the last place. Writes them and returns true, or returns false
// for any other number.
bool put_hundredths_of(TextBuffer& out, double number) {
  const double scaled = number * 100.0;
  if (!(scaled < 1e15)) {
    return false;
  }
  const auto hundredths = static_cast<std::uint64_t>(std::llround(scaled));
  if (static_cast<double>(hundredths) / 100.0 != number) {
    return false;
  }
  put_json_hundredths(out, hundredths);
  return true;
}

}  // namespace

void put_json_string(TextBuffer& out, std::string_view text) {
  out.put('"');
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Skip eight bytes at a time while none of them needs an escape.
    while (i + 8 <= text.size() && !needs_escape(text.data() + i)) {
      i += 8;
    }
    const std::size_t block_end = std::min(i + 8, text.size());
    for (; i < block_end; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == '"' || c == '\\') {
        out.put(text.substr(run_start, i - run_start));
        run_start = i + 1;
        put_escape(out, c);
      }
    }
  }
  out.put(text.substr(run_start));
  out.put('"');
}

void put_json_float(TextBuffer& out, double number) {
  if (!std::isfinite(number)) {
    out.put("null");
    return;
  }
  if (number == 0) {
    out.put(std::signbit(number) ? "-0.0" : "0.0");
    return;
  }
  if (number < 0) {
    out.put('-');
    number = -number;
  }
  if (put_hundredths_of(out, number)) {
    return;
  }
  // Scientific form gives d.ddde±XX: the digits without the point, and the exponent.
  char scientific[32];
  const auto result = std::to_chars(std::begin(scientific), std::end(scientific), number,
                                    std::chars_format::scientific);
  char digits[24];
  std::size_t count = 0;
  const char* c = scientific;
  for (; *c != 'e'; ++c) {
    if (*c != '.') {
      digits[count++] = *c;
    }
  }
  ++c;
  const bool negative_exponent = *c == '-';
  int exponent = 0;
  for (++c; c < result.ptr; ++c) {
    exponent = 10 * exponent + (*c - '0');
  }
  exponent = negative_exponent ? -exponent : exponent;
  const std::string_view shortest(digits, count);
  const int point = exponent + 1;  // the decimal point stands after this many digits
  const auto n = static_cast<int>(count);
  if (n <= point && point <= 16) {
    out.put(shortest);
    out.put(static_cast<std::size_t>(point - n), '0');
    out.put(".0");
  } else if (1 <= point && point <= 16) {
    out.put(shortest.substr(0, static_cast<std::size_t>(point)));
    out.put('.');
    out.put(shortest.substr(static_cast<std::size_t>(point)));
  } else if (-4 <= point && point <= 0) {
    out.put("0.");
    out.put(static_cast<std::size_t>(-point), '0');
    out.put(shortest);
  } else {
    out.put(shortest[0]);
    if (n > 1) {
      out.put('.');
      out.put(shortest.substr(1));
    }
    out.put('e');
    char exponent_digits[8];
    const auto written =
        std::to_chars(std::begin(exponent_digits), std::end(exponent_digits), point - 1);
    out.put(std::string_view(exponent_digits, written.ptr));
  }
}
