#include "io/printable_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The length of the control character at the start of `text`: 1 for C0 (but tab) and DEL, 2
// for C1 (two bytes in UTF-8), 0 for anything else.
std::size_t control_length(std::string_view text) {
  const auto byte = static_cast<unsigned char>(text.front());
  if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
    return 1;
  }
  if (byte == 0xC2 && text.size() > 1) {
    const auto next = static_cast<unsigned char>(text[1]);
    if (next >= 0x80 && next <= 0x9F) {
      return 2;
    }
  }
  return 0;
}

// Whether a control character may start at the byte `c`.
bool may_start_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || byte == 0xC2;
}

}  // namespace

bool has_control_character(std::string_view text) {
  // Names are nearly always free of them: eight bytes at a time, looking for any byte below
  // 0x20, 0x7F or 0xC2 (which starts a C1 character, or some other letter).
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, text.data() + i, 8);
    const bool below_space = ((chunk - 0x20 * ones) & ~chunk & highs) != 0;
    if (below_space || has_zero_byte(chunk ^ (0x7F * ones)) ||
        has_zero_byte(chunk ^ (0xC2 * ones))) {
      break;
    }
  }
  for (; i < text.size(); ++i) {
    if (may_start_control(text[i]) && control_length(text.substr(i)) > 0) {
      return true;
    }
  }
  return false;
}

void append_printable(fmt::memory_buffer& out, std::string_view text) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = may_start_control(text[i]) ? control_length(text.substr(i)) : 0;
    if (length == 0) {
      ++i;
      continue;
    }
    out.append(text.substr(start, i - start));
    const auto byte = static_cast<unsigned char>(text[i]);
    if (length == 2) {
      fmt::format_to(fmt::appender(out), "\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
    } else if (byte == '\n') {
      out.append(std::string_view("\\n"));
    } else if (byte == '\r') {
      out.append(std::string_view("\\r"));
    } else {
      fmt::format_to(fmt::appender(out), "\\x{:02x}", byte);
    }
    i += length;
    start = i;
  }
  out.append(text.substr(start));
}

std::string printable_text(std::string_view text) {
  fmt::memory_buffer out;
  append_printable(out, text);
  return fmt::to_string(out);
}
