#pragma once

// The pieces of JSON text that the program writes: quoted strings, numbers, line breaks with
// indentation, appended to a text buffer that is handed on in large pieces.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

// A text built by appends into a buffer reserved ahead from a guess of its size, so that an
// append is a plain copy. The text's size runs ahead of the appends by one step at a time: only
// the part in use is ever filled and touched.
class TextBuffer {
 public:
  // Hands each full piece of text to a sink, in order.
  using Sink = std::function<void(std::string_view)>;

  // A buffer for the whole text, reserved at `capacity`.
  explicit TextBuffer(std::size_t capacity) { text_.reserve(capacity); }
  // A buffer of a fixed piece size that hands what it holds to `sink` whenever it is full.
  TextBuffer(std::size_t piece_size, Sink sink) : sink_(std::move(sink)) {
    text_.resize(piece_size);
    data_ = text_.data();
  }

  void put(char c) {
    make_room(1);
    data_[used_++] = c;
  }

  void put(std::string_view part) {
    make_room(part.size());
    std::memcpy(data_ + used_, part.data(), part.size());
    used_ += part.size();
  }

  void put(std::size_t count, char c) {
    make_room(count);
    std::memset(data_ + used_, c, count);
    used_ += count;
  }

  // The first `count` characters of `source`, which holds at least 64.
  void put_prefix(std::string_view source, std::size_t count) {
    make_room(64);
    std::memcpy(data_ + used_, source.data(), 64);  // a fixed size copies without a call
    used_ += count;
  }

  // The whole text, for a buffer without a sink.
  [[nodiscard]] std::string take() {
    text_.resize(used_);
    return std::move(text_);
  }

  // Hands the rest of the text to the sink.
  void finish() {
    if (used_ > 0) {
      sink_(std::string_view(data_, used_));
      used_ = 0;
    }
  }

 private:
  static constexpr std::size_t step = std::size_t{1} << 20;

  void make_room(std::size_t count) {
    if (text_.size() - used_ < count) [[unlikely]] {
      grow(count);
    }
  }

  // Kept out of line, so that the common path of every append stays small.
  [[gnu::noinline]] void grow(std::size_t count);

  std::string text_;
  char* data_ = nullptr;
  std::size_t used_ = 0;
  Sink sink_;
};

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
