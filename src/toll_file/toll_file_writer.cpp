#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toll_file/record_fields.hpp"
#include "toll_file/toll_file.hpp"

namespace {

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
  [[gnu::noinline]] void grow(std::size_t count) {
    if (sink_) {
      finish();
      if (text_.size() >= count) {
        return;
      }
    }
    const std::size_t needed = used_ + count;
    // Within the reserved capacity, resizing only fills the new part; beyond it the string
    // grows as usual.
    text_.resize(needed <= text_.capacity() ? std::min(text_.capacity(), needed + step) : needed);
    data_ = text_.data();
  }

  std::string text_;
  char* data_ = nullptr;
  std::size_t used_ = 0;
  Sink sink_;
};

// Builds a toll file's JSON text in `out`. `depth` is the nesting depth of the value being
// written, 0 for the root object.
class JsonWriter {
 public:
  explicit JsonWriter(TextBuffer& out) : out_(out) {}

  // A record: its fields in the order, and under the keys, that the reader knows them by.
  template <IsRecord Record>
  void write(const Record& record, int depth) {
    begin_object();
    for_each_field(record, [&](auto index, const auto& value) {
      field(json_keys<Record>[index], value, depth);
    });
    end_object(depth);
  }

  template <typename Element>
  void write(const std::vector<Element>& list, int depth) {
    write_array(std::span<const Element>(list), depth);
  }

  void write(const std::array<double, 2>& location, int depth) {
    write_array(std::span<const double>(location), depth);
  }

  void write(const std::string& text, int) { write_string(text); }

  void write(std::uint64_t number, int) {
    char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    out_.put(std::string_view(digits, result.ptr));
  }

  void write(bool flag, int) { out_.put(flag ? "true" : "false"); }

  void write(double number, int) { write_float(number); }

 private:
  void begin_object() {
    out_.put('{');
    first_ = true;
  }

  void end_object(int depth) {
    new_line(depth);
    out_.put('}');
  }

  // A key and its value inside an object at `depth`, after a comma unless it is the first.
  template <typename Value>
  void field(std::string_view key, const Value& value, int depth) {
    if (!first_) {
      out_.put(',');
    }
    new_line(depth + 1);
    out_.put('"');
    out_.put(key);
    out_.put("\": ");
    write(value, depth + 1);
    first_ = false;
  }

  template <typename Element>
  void write_array(std::span<const Element> elements, int depth) {
    if (elements.empty()) {
      out_.put("[]");
      return;
    }
    out_.put('[');
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) {
        out_.put(',');
      }
      new_line(depth + 1);
      write(elements[i], depth + 1);
    }
    new_line(depth);
    out_.put(']');
  }

  void new_line(int depth) {
    static constexpr std::string_view line_and_indent =
        "\n                                                               ";
    const auto length = static_cast<std::size_t>(1 + 2 * depth);
    if (length <= line_and_indent.size()) {
      out_.put_prefix(line_and_indent, length);
    } else {
      out_.put('\n');
      out_.put(length - 1, ' ');
    }
  }

  void write_string(std::string_view text) {
    out_.put('"');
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
          out_.put(text.substr(run_start, i - run_start));
          run_start = i + 1;
          write_escape(c);
        }
      }
    }
    out_.put(text.substr(run_start));
    out_.put('"');
  }

  // True when one of the eight bytes at `bytes` is a control character, a quote or a backslash.
  static bool needs_escape(const char* bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    const auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & high_bits; };
    // Bytes of 0x80 and above set the high bit themselves: mask them out of the control test.
    const std::uint64_t below_space = (word - 0x20 * ones) & ~word & high_bits;
    return (below_space | has_zero_byte(word ^ ('"' * ones)) |
            has_zero_byte(word ^ ('\\' * ones))) != 0;
  }

  void write_escape(unsigned char c) {
    switch (c) {
      case '"':
        out_.put("\\\"");
        return;
      case '\\':
        out_.put("\\\\");
        return;
      case '\b':
        out_.put("\\b");
        return;
      case '\t':
        out_.put("\\t");
        return;
      case '\n':
        out_.put("\\n");
        return;
      case '\f':
        out_.put("\\f");
        return;
      case '\r':
        out_.put("\\r");
        return;
      default: {
        static constexpr std::string_view hex_digits = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
        out_.put(std::string_view(escape, sizeof escape));
      }
    }
  }

  // Prices, and most other numbers of a toll file, have at most two decimals. For a positive
  // `number` that is exactly the double nearest to a whole number of hundredths below 10^15,
  // the digits of those hundredths are the shortest that read back as it: no other decimal of
  // as few digits comes within a unit in the last place. Writes them and returns true, or
  // returns false for any other number.
  bool write_hundredths(double number) {
    const double scaled = number * 100.0;
    if (!(scaled < 1e15)) {
      return false;
    }
    const auto hundredths = static_cast<std::uint64_t>(std::llround(scaled));
    if (static_cast<double>(hundredths) / 100.0 != number) {
      return false;
    }
    write(hundredths / 100, 0);
    const auto cents = static_cast<unsigned>(hundredths % 100);
    if (cents == 0) {
      out_.put(".0");
      return true;
    }
    out_.put('.');
    out_.put(static_cast<char>('0' + cents / 10));
    if (cents % 10 != 0) {
      out_.put(static_cast<char>('0' + cents % 10));
    }
    return true;
  }

  // The shortest digits that read back as `number`, laid out in plain decimal notation when
  // the decimal point falls within 16 digits of them, in exponent notation otherwise.
  void write_float(double number) {
    if (!std::isfinite(number)) {
      out_.put("null");
      return;
    }
    if (number == 0) {
      out_.put(std::signbit(number) ? "-0.0" : "0.0");
      return;
    }
    if (number < 0) {
      out_.put('-');
      number = -number;
    }
    if (write_hundredths(number)) {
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
      out_.put(shortest);
      out_.put(static_cast<std::size_t>(point - n), '0');
      out_.put(".0");
    } else if (1 <= point && point <= 16) {
      out_.put(shortest.substr(0, static_cast<std::size_t>(point)));
      out_.put('.');
      out_.put(shortest.substr(static_cast<std::size_t>(point)));
    } else if (-4 <= point && point <= 0) {
      out_.put("0.");
      out_.put(static_cast<std::size_t>(-point), '0');
      out_.put(shortest);
    } else {
      out_.put(shortest[0]);
      if (n > 1) {
        out_.put('.');
        out_.put(shortest.substr(1));
      }
      out_.put('e');
      char exponent_digits[8];
      const auto written =
          std::to_chars(std::begin(exponent_digits), std::end(exponent_digits), point - 1);
      out_.put(std::string_view(exponent_digits, written.ptr));
    }
  }

  TextBuffer& out_;
  bool first_ = true;  // no field written yet in the innermost object
};

// A close upper guess of the written size, so that the buffer is allocated once: every text
// with a little room for escapes, and each line at its deepest likely indent.
class SizeEstimate {
 public:
  [[nodiscard]] std::size_t bytes() const {
    constexpr std::size_t line = 24;         // newline, indent, key or punctuation
    constexpr std::size_t number_line = 40;  // newline, indent up to 14, digits, comma
    return text_ + text_ / 16 + lines_ * line + numbers_ * number_line;
  }

  // A record: a line for each key and its braces, then its values.
  template <IsRecord Record>
  void add(const Record& record) {
    lines_ += field_count<Record> + 2;
    for_each_field(record, [&](auto, const auto& value) { add(value); });
  }

  // A list: a line for each element and the closing bracket, then the elements.
  template <typename Element>
  void add(const std::vector<Element>& list) {
    lines_ += list.size() + 1;
    for (const Element& element : list) {
      add(element);
    }
  }

  void add(const std::vector<double>& numbers) {
    lines_ += 1;
    numbers_ += numbers.size();
  }

  void add(const std::array<double, 2>&) {
    lines_ += 1;
    numbers_ += 2;
  }

  void add(const std::string& text) { text_ += text.size(); }
  void add(std::uint64_t) { ++numbers_; }
  void add(double) { ++numbers_; }
  void add(bool) {}

 private:
  std::size_t text_ = 0;
  std::size_t lines_ = 0;
  std::size_t numbers_ = 0;
};

std::size_t estimate_json_size(const TollFile& toll_file) {
  SizeEstimate estimate;
  estimate.add(toll_file);
  return estimate.bytes();
}

}  // namespace

std::string toll_file_to_json(const TollFile& toll_file) {
  TextBuffer text(estimate_json_size(toll_file));
  JsonWriter(text).write(toll_file, 0);
  return text.take();
}

void write_toll_file_json(const TollFile& toll_file,
                          const std::function<void(std::string_view)>& write) {
  constexpr std::size_t piece_size = std::size_t{4} << 20;
  TextBuffer text(piece_size, write);
  JsonWriter(text).write(toll_file, 0);
  text.finish();
}
