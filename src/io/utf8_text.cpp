/*
 * Checks, trims and cuts UTF-8 text without changing it. Validation and trimming both rest on
 * `utf8_sequence_length`, which judges one sequence at a time; trimming also decodes that sequence
 * to test it for white space. The cutting functions look only for the separator byte and do not
 * check the encoding. Results given as views point into the caller's text, which must outlive
 * them.
 */
#include "io/utf8_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // `text` must not be empty: the lead byte is read without a check. The later bytes are checked
  // against the size first, so a sequence cut short gives 0.
  const unsigned char lead = byte(0);
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  if (lead < 0x80) {
    return 1;
  }
  // 0xC0 and 0xC1 could only start overlong forms, and 0x80 to 0xBF are continuation bytes, so
  // none of them may lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    return continuation(1) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) {
      return 0;
    }
    const unsigned char second = byte(1);
    // The second byte alone settles both cases: E0 9F BF would be U+07FF, which fits in two bytes,
    // and ED A0 80 would be U+D800.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) {
      return 0;  // overlong form, or a UTF-16 surrogate
    }
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) {
      return 0;
    }
    const unsigned char second = byte(1);
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
      return 0;  // overlong form, or beyond U+10FFFF
    }
    return 4;
  }
  return 0;
}

// The code point of the UTF-8 sequence of `length` bytes at the start of `text`.
char32_t decode_utf8(std::string_view text, std::size_t length) {
  // The mask undoes the sign extension of a byte above 0x7F where char is signed.
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(text[i]) & 0xFF; };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      // For E2 80 A8 this is 0x2000 | 0 | 0x28, the line separator U+2028.
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
}

// The 25 code points of the Unicode White_Space property.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the white-space character that ends `text`, or 0. `text` is valid UTF-8.
std::size_t trailing_white_space_length(std::string_view text) {
  std::size_t start = text.size();
  // Steps back over at most three continuation bytes, the most a sequence has, to reach the lead
  // byte. For "a" followed by C2 A0, `start` goes from 3 to 2, then to 1 below, and the length is
  // 2.
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
         text.size() - start < 3) {
    --start;
  }
  if (start == 0) {
    return 0;
  }
  --start;
  const std::size_t length = text.size() - start;
  if (utf8_sequence_length(text.substr(start)) != length) {
    return 0;
  }
  return is_white_space(decode_utf8(text.substr(start), length)) ? length : 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) { return valid_utf8_length(text) == text.size(); }

std::size_t valid_utf8_length(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Skip runs of ASCII eight bytes at a time: most text here is ASCII.
    while (i + 8 <= text.size()) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + i, 8);
      // A byte outside ASCII has its top bit set, so one mask tests all eight, whatever the byte
      // order. The sequence check below then takes over for one character before the skipping is
      // tried again.
      if ((chunk & 0x8080808080808080ULL) != 0) {
        break;
      }
      i += 8;
    }
    // The skip may have used up the text, and `utf8_sequence_length` needs at least one byte.
    if (i >= text.size()) {
      break;
    }
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) {
      return i;
    }
    i += length;
  }
  return text.size();
}

std::string_view trim_white_space(std::string_view text) {
  for (;;) {
    if (text.empty()) {
      return text;
    }
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0 || !is_white_space(decode_utf8(text, length))) {
      break;
    }
    text.remove_prefix(length);
  }
  // The start is trimmed first, so text of white space alone is already empty here and gives
  // length 0.
  for (;;) {
    const std::size_t length = trailing_white_space_length(text);
    if (length == 0) {
      return text;
    }
    text.remove_suffix(length);
  }
}

std::vector<std::string> split_fields(std::string_view text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void split_field_views(std::string_view text, char separator,
                       std::vector<std::string_view>& fields) {
  // Clearing keeps the vector's capacity, so a caller that reuses it for many lines seldom
  // allocates.
  fields.clear();
  append_field_views(text, separator, fields);
}

void append_field_views(std::string_view text, char separator,
                        std::vector<std::string_view>& fields) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      // The rest after the last separator is a field even when empty: "a,,b," cut at commas gives
      // "a", "", "b" and "", and empty text gives one empty field.
      fields.push_back(text.substr(start));
      return;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}
