#include "toll_file/toll_list_scanner.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t block_size = 64;

// The bytes of one block of 64 that matter to the scan, bit i standing for byte i.
struct BlockBytes {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t openings = 0;  // '{' and '['
  std::uint64_t closings = 0;  // '}' and ']'
};

// Braces and brackets differ from each other in the bit 0x20 only: with it set, '[' reads as
// '{' and ']' as '}', and no other byte reads as either.
constexpr unsigned char bracket_fold = 0x20;

#if defined(__SSE2__)
BlockBytes block_bytes(const char* block) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i opening = _mm_set1_epi8('{');
  const __m128i closing = _mm_set1_epi8('}');
  const __m128i fold = _mm_set1_epi8(static_cast<char>(bracket_fold));
  BlockBytes found;
  for (std::size_t part = 0; part < block_size / 16; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const __m128i folded = _mm_or_si128(bytes, fold);
    const auto bits = [&](__m128i equal) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal)))
             << (16 * part);
    };
    found.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
    found.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash));
    found.openings |= bits(_mm_cmpeq_epi8(folded, opening));
    found.closings |= bits(_mm_cmpeq_epi8(folded, closing));
  }
  return found;
}
#else
BlockBytes block_bytes(const char* block) {
  BlockBytes found;
  for (std::size_t i = 0; i < block_size; ++i) {
    const auto c = static_cast<unsigned char>(block[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    found.quotes |= c == '"' ? bit : 0;
    found.backslashes |= c == '\\' ? bit : 0;
    found.openings |= (c | bracket_fold) == '{' ? bit : 0;
    found.closings |= (c | bracket_fold) == '}' ? bit : 0;
  }
  return found;
}
#endif

// Bit i set when an odd number of the bits 0 to i of `bits` are set.
std::uint64_t prefix_parity(std::uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) {
    bits ^= bits << shift;
  }
  return bits;
}

// The bytes of a block that a backslash escapes, given the block's `backslashes` and whether
// the block before ended in a backslash that escapes this block's first byte (`carried`, which
// is then set for the next block). A backslash that is escaped itself escapes nothing.
std::uint64_t escaped_bytes(std::uint64_t backslashes, bool& carried) {
  std::uint64_t escaped = carried ? 1 : 0;
  carried = false;
  for (std::uint64_t left = backslashes; left != 0; left &= left - 1) {
    const int at = std::countr_zero(left);
    if ((escaped >> at & 1) != 0) {
      continue;
    }
    if (at == 63) {
      carried = true;
    } else {
      escaped |= std::uint64_t{2} << at;
    }
  }
  return escaped;
}

bool is_white_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

std::optional<std::size_t> closing_bracket(std::string_view text, std::size_t begin) {
  bool in_string = false;
  bool escape_carried = false;
  std::size_t depth = 0;
  char last_block[block_size];
  for (std::size_t start = begin; start < text.size(); start += block_size) {
    const char* block = text.data() + start;
    if (text.size() - start < block_size) {
      // Spaces after the end of the text: they hold nothing that the scan looks for.
      std::memset(last_block, ' ', block_size);
      std::memcpy(last_block, block, text.size() - start);
      block = last_block;
    }
    const BlockBytes found = block_bytes(block);
    std::uint64_t quotes = found.quotes;
    if ((found.backslashes | static_cast<std::uint64_t>(escape_carried)) != 0) {
      quotes &= ~escaped_bytes(found.backslashes, escape_carried);
    }
    // A string runs from its opening quote up to its closing one, that one left out.
    const std::uint64_t strings = prefix_parity(quotes) ^ (in_string ? ~std::uint64_t{0} : 0);
    in_string = (strings >> 63) != 0;
    const std::uint64_t openings = found.openings & ~strings;
    const std::uint64_t closings = found.closings & ~strings;
    const auto closing_count = static_cast<std::size_t>(std::popcount(closings));
    if (closing_count < depth) {
      // The object cannot close within this block, whatever the order of its brackets.
      depth = depth + static_cast<std::size_t>(std::popcount(openings)) - closing_count;
      continue;
    }
    for (std::uint64_t left = openings | closings; left != 0; left &= left - 1) {
      const int at = std::countr_zero(left);
      if ((closings >> at & 1) == 0) {
        ++depth;
      } else if (--depth == 0) {
        return start + static_cast<std::size_t>(at);
      }
    }
  }
  return std::nullopt;
}

std::optional<TollText> TollListScanner::next() {
  if (state_ == State::Start) {
    state_ = read_list_start() ? State::FirstToll : State::Unusual;
  }
  if (state_ != State::FirstToll && state_ != State::NextToll) {
    return std::nullopt;
  }
  skip_white_space();
  if (read(']')) {
    read_list_end();
    return std::nullopt;
  }
  if (state_ == State::NextToll) {
    if (!read(',')) {
      state_ = State::Unusual;
      return std::nullopt;
    }
    skip_white_space();
  }
  const std::optional<std::size_t> end =
      at_ < text_.size() && (text_[at_] == '{' || text_[at_] == '[') ? closing_bracket(text_, at_)
                                                                     : std::nullopt;
  if (!end) {
    state_ = State::Unusual;
    return std::nullopt;
  }
  const TollText toll{.begin = at_, .end = *end + 1};
  at_ = toll.end;
  state_ = State::NextToll;
  return toll;
}

bool TollListScanner::read_list_start() {
  skip_white_space();
  if (read('{')) {
    skip_white_space();
    if (!read("\"tolls\"")) {
      return false;
    }
    skip_white_space();
    if (!read(':')) {
      return false;
    }
    root_end_ = '}';
  } else if (read('[')) {
    root_end_ = ']';
  } else {
    return false;
  }
  skip_white_space();
  return read('[');
}

void TollListScanner::read_list_end() {
  skip_white_space();
  const bool closed = read(root_end_);
  skip_white_space();
  state_ = closed && at_ == text_.size() ? State::Complete : State::Unusual;
}

void TollListScanner::skip_white_space() {
  while (at_ < text_.size() && is_white_space(text_[at_])) {
    ++at_;
  }
}

bool TollListScanner::read(char c) {
  if (at_ < text_.size() && text_[at_] == c) {
    ++at_;
    return true;
  }
  return false;
}

bool TollListScanner::read(std::string_view word) {
  if (text_.substr(at_).starts_with(word)) {
    at_ += word.size();
    return true;
  }
  return false;
}
