#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/json_text.hpp"
#include "toll_file/record_fields.hpp"
#include "toll_file/toll_file.hpp"

namespace {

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

  void write(const std::string& text, int) { put_json_string(out_, text); }

  void write(std::uint64_t number, int) { put_json_unsigned(out_, number); }

  void write(bool flag, int) { out_.put(flag ? "true" : "false"); }

  void write(double number, int) { put_json_float(out_, number); }

  // The text of a toll file with at least one toll in three parts, so that its tolls can be
  // written apart: the root up to the opening bracket of its tolls, the toll `index` of the
  // list, and the rest after the last toll.
  void write_tolls_start() {
    static_assert(field_count<TollFile> == 1, "a toll file of more than its tolls");
    begin_object();
    write_key(json_keys<TollFile>[0], 0);
    out_.put('[');
  }
  void write_toll(const Toll& toll, std::size_t index) { write_element(toll, index, 1); }
  void write_tolls_end() {
    end_array(1);
    end_object(0);
  }

 private:
  void begin_object() {
    out_.put('{');
    first_ = true;
  }

  void end_object(int depth) {
    put_json_line_break(out_, depth);
    out_.put('}');
  }

  // A key and its value inside an object at `depth`, after a comma unless it is the first.
  template <typename Value>
  void field(std::string_view key, const Value& value, int depth) {
    write_key(key, depth);
    write(value, depth + 1);
    first_ = false;
  }

  void write_key(std::string_view key, int depth) {
    if (!first_) {
      out_.put(',');
    }
    put_json_line_break(out_, depth + 1);
    out_.put('"');
    out_.put(key);
    out_.put("\": ");
  }

  template <typename Element>
  void write_array(std::span<const Element> elements, int depth) {
    if (elements.empty()) {
      out_.put("[]");
      return;
    }
    out_.put('[');
    for (std::size_t i = 0; i < elements.size(); ++i) {
      write_element(elements[i], i, depth);
    }
    end_array(depth);
  }

  // Element `index` of an array at `depth`, after a comma unless it is the first.
  template <typename Element>
  void write_element(const Element& element, std::size_t index, int depth) {
    if (index > 0) {
      out_.put(',');
    }
    put_json_line_break(out_, depth + 1);
    write(element, depth + 1);
  }

  void end_array(int depth) {
    put_json_line_break(out_, depth);
    out_.put(']');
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

// The text of tolls `begin` to `end`, which make up at least one toll, in a buffer of
// `size_guess` bytes (an estimate of their text).
std::string tolls_json(const TollFile& toll_file, std::size_t begin, std::size_t end,
                       std::size_t size_guess) {
  constexpr std::size_t start_and_end = 32;
  TextBuffer text(size_guess + start_and_end);
  JsonWriter writer(text);
  if (begin == 0) {
    writer.write_tolls_start();
  }
  for (std::size_t i = begin; i < end; ++i) {
    writer.write_toll(toll_file.tolls[i], i);
  }
  if (end == toll_file.tolls.size()) {
    writer.write_tolls_end();
  }
  return text.take();
}

}  // namespace

std::size_t toll_json_size_guess(const Toll& toll) {
  SizeEstimate estimate;
  estimate.add(toll);
  return estimate.bytes();
}

std::string toll_file_json_part(const TollFile& toll_file, std::size_t begin, std::size_t end) {
  if (toll_file.tolls.empty()) {
    return toll_file_to_json(toll_file);
  }
  std::size_t size_guess = 0;
  for (std::size_t i = begin; i < end; ++i) {
    size_guess += toll_json_size_guess(toll_file.tolls[i]);
  }
  return tolls_json(toll_file, begin, end, size_guess);
}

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
