#pragma once

#include <cstddef>
#include <span>

// JSON allows an exponent of any length, as in 0e99999999999999999999 (zero) or
// 1e-99999999999999999999 (too small for a double: zero too), but the JSON parser refuses every
// exponent beyond 2^31 - 1. This rewrites, in place and to the same length, each number of a JSON
// text whose exponent is 10^9 or more in magnitude to the exponent of exactly 10^9 of the same
// sign. To the reader both mean the same: zero when the digits before the exponent are all zeros
// or the exponent is negative, and beyond the range of doubles otherwise (for any number of
// fewer than 10^9 digits). Only numbers are touched, never the text of a string.
class LongExponentRewriter {
 public:
  // Rewrites the numbers of `text`, the next part of a JSON text, that end within it, and returns
  // the length of its start that is settled. The rest, the start of a number that the next part
  // may go on with, is to be handed in again in front of that part. With `last`, every number
  // ends within `text` and all of it is settled. A number longer than `held_limit` bytes is left
  // as it is, whether it ends within `text` or not.
  std::size_t rewrite(std::span<char> text, bool last);

  static constexpr std::size_t held_limit = 4096;

 private:
  bool in_string_ = false;
  bool escaped_ = false;         // the last byte of a string was a backslash
  bool in_long_number_ = false;  // inside a number that is left as it is
};
