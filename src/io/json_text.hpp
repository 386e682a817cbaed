#pragma once

// The pieces of JSON text that the program writes: quoted strings, numbers, line breaks with
// indentation, appended to a text buffer that is handed on in large pieces.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "io/text_buffer.hpp"

// Appends `number` in decimal digits.
inline void put_json_unsigned(TextBuffer& out, std::uint64_t number) {
  char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
  out.put(std::string_view(digits, result.ptr));
}

// Appends a whole number of hundredths as the shortest decimal with a point: 408 gives "4.08",
// 410 "4.1", 400 "4.0".
inline void put_json_hundredths(TextBuffer& out, std::uint64_t hundredths) {
  put_json_unsigned(out, hundredths / 100);
  const auto cents = static_cast<unsigned>(hundredths % 100);
  if (cents == 0) {
    out.put(".0");
    return;
  }
  out.put('.');
  out.put(static_cast<char>('0' + cents / 10));
  if (cents % 10 != 0) {
    out.put(static_cast<char>('0' + cents % 10));
  }
}

// Appends a line feed and the indentation of `depth` levels, two spaces each.
inline void put_json_line_break(TextBuffer& out, int depth) {
  static constexpr std::string_view line_and_indent =
      "\n                                                               ";
  const auto length = static_cast<std::size_t>(1 + 2 * depth);
  if (length <= line_and_indent.size()) {
    out.put_prefix(line_and_indent, length);
  } else {
    out.put('\n');
    out.put(length - 1, ' ');
  }
}

// Appends `text` as a JSON string: in quotes, with quotes, backslashes and control characters
// escaped (\" \\ \b \t \n \f \r, \u00XX for the others) and every other byte as it is.
void put_json_string(TextBuffer& out, std::string_view text);

// Appends the shortest digits that read back as `number`, in plain decimal notation with a
// point when the point falls within 16 digits of them ("2.5", "49.0", "0.00001"), in exponent
// notation otherwise ("1e-6", "1.5e16"), and "null" when it is not finite.
void put_json_float(TextBuffer& out, double number);
