#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "io/exit_status.hpp"
#include "io/mapped_file.hpp"
#include "io/utf8_text.hpp"
#include "parallel/job_count.hpp"
#include "parallel/ordered_pipeline.hpp"
#include "toll_file/long_exponents.hpp"
#include "toll_file/record_fields.hpp"
#include "toll_file/toll_file.hpp"
#include "toll_file/toll_list_scanner.hpp"

namespace {

// Deeper than any toll file needs (six levels), shallow enough that the parser's recursion
// stays well inside the stack, also under the sanitizers.
constexpr std::size_t max_nesting_depth = 1000;

struct ValueType;

// What a JSON value is read into: a field of a record, a list element or a record, with the
// type that says how to fill it; no type at all for the value of a key that names no field.
struct Target {
  void* value = nullptr;
  const ValueType* type = nullptr;
};

// A record type as the reader needs it: its JSON keys in field order, its name for error
// descriptions, and the targets of its fields.
struct RecordShape {
  std::span<const std::string_view> keys;
  std::string_view noun;
  Target (*field)(void* record, std::size_t index);
};

// Appends a default element to a list and returns it as the next value's target.
using PushElement = Target (*)(void* list);

// How a value of one of the records' field types is read.
struct ValueType {
  std::string_view expected;           // what a value must look like, for error descriptions
  const RecordShape* shape = nullptr;  // for a record
  PushElement push = nullptr;          // for a list
};

template <typename T>
constexpr ValueType value_type();

// The one description of the field type `T`: targets are told apart by its address.
template <typename T>
constexpr ValueType value_type_of = value_type<T>();

template <typename T>
Target target_of(T& value) {
  return Target{.value = &value, .type = &value_type_of<T>};
}

// The name of a record in error descriptions.
template <IsRecord Record>
constexpr std::string_view noun_of() {
  if constexpr (std::is_same_v<Record, TollFile>) {
    return "toll file";
  } else if constexpr (std::is_same_v<Record, Toll>) {
    return "toll";
  } else if constexpr (std::is_same_v<Record, Matrix>) {
    return "matrix";
  } else if constexpr (std::is_same_v<Record, Section>) {
    return "section";
  } else {
    static_assert(std::is_same_v<Record, Segment>, "a record without a name");
    return "segment";
  }
}

template <IsRecord Record>
Target field_of(void* record, std::size_t index) {
  return boost::mp11::mp_with_index<field_count<Record>>(index, [&](auto i) {
    using Field = boost::mp11::mp_at_c<RecordFields<Record>, decltype(i)::value>;
    return target_of(static_cast<Record*>(record)->*Field::pointer);
  });
}

template <IsRecord Record>
constexpr RecordShape shape_of{json_keys<Record>, noun_of<Record>(), &field_of<Record>};

template <typename T>
struct IsListType : std::false_type {};
template <typename Element>
struct IsListType<std::vector<Element>> : std::true_type {};
template <typename T>
concept IsList = IsListType<T>::value;

template <typename List>
Target push_element(void* list) {
  List& elements = *static_cast<List*>(list);
  elements.emplace_back();
  return target_of(elements.back());
}

template <typename T>
constexpr ValueType value_type() {
  if constexpr (std::is_same_v<T, std::string>) {
    return {.expected = "a string"};
  } else if constexpr (std::is_same_v<T, double>) {
    return {.expected = "a number"};
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return {.expected = "an unsigned 64-bit integer"};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {.expected = "true or false"};
  } else if constexpr (std::is_same_v<T, std::array<double, 2>>) {
    return {.expected = "an array of two numbers"};
  } else if constexpr (IsList<T>) {
    return {.expected = "an array", .push = &push_element<T>};
  } else {
    static_assert(IsRecord<T>, "a field of a type that the reader cannot read");
    // The bits of `Frame::seen`.
    static_assert(field_count<T> <= 32, "a record of more than 32 fields");
    return {.expected = "an object or an array", .shape = &shape_of<T>};
  }
}

// The field or element that `target` points to when it is a `T`, otherwise null.
template <typename T>
T* target_as(const Target& target) {
  return target.type == &value_type_of<T> ? static_cast<T*>(target.value) : nullptr;
}

// True for the value of a key that names no field.
bool is_unknown(const Target& target) { return target.type == nullptr; }

// True when the number `text` (in JSON syntax) is too large in magnitude for a double, false
// when it is too small. Only meaningful for a text that does not convert to a finite double.
bool is_beyond_float_range(std::string_view text) {
  // The value is 0.d1d2... times 10 to the power `scale`, with d1 the first non-zero digit.
  std::int64_t scale = 0;
  bool seen_nonzero = false;
  bool after_point = false;
  std::size_t i = text.starts_with('-') ? 1 : 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      after_point = true;
    } else if (!seen_nonzero && c == '0') {
      scale -= after_point ? 1 : 0;
    } else {
      seen_nonzero = true;
      scale += after_point ? 0 : 1;
    }
  }
  if (i < text.size()) {
    std::int64_t exponent = 0;
    std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'), text.data() + text.size(),
                    exponent);
    scale += exponent;
  }
  return seen_nonzero && scale > 0;
}

// True when the JSON number `text` is written as an integer without sign, fraction or exponent.
bool is_unsigned_integer_syntax(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The double nearest to `text` when it is a JSON number of at most 15 digits without exponent,
// the common case: its digits and the power of ten are both exact doubles, and one division
// rounds correctly. Nothing for any other number.
std::optional<double> read_short_decimal(std::string_view text) {
  static constexpr double powers_of_ten[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr int max_digits = 15;
  const bool negative = text.starts_with('-');
  std::uint64_t digits = 0;
  int digit_count = 0;
  int fraction_digits = 0;
  bool after_point = false;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++digit_count > max_digits) {
        return std::nullopt;
      }
      digits = 10 * digits + static_cast<std::uint64_t>(c - '0');
      fraction_digits += after_point ? 1 : 0;
    } else if (c == '.') {
      after_point = true;
    } else {
      return std::nullopt;
    }
  }
  const double value = static_cast<double>(digits) / powers_of_ten[fraction_digits];
  return negative ? -value : value;
}

// The double nearest to the JSON number `text`, or nothing when its magnitude is beyond the
// range of doubles. A number too small for a double reads as zero of its sign.
std::optional<double> read_float(std::string_view text) {
  if (const std::optional<double> value = read_short_decimal(text)) {
    return value;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    if (is_beyond_float_range(text)) {
      return std::nullopt;
    }
    return text.starts_with('-') ? -0.0 : 0.0;
  }
  return value;
}

// One JSON object or array being read, innermost last on the handler's stack.
struct Frame {
  enum class Kind { RecordObject, RecordArray, List, Location };
  Kind kind = Kind::List;
  Target target;               // the record, list or location being filled
  std::string_view name = {};  // the key of this value in its parent, for error descriptions
  const RecordShape* shape = nullptr;  // RecordObject, RecordArray
  PushElement push = nullptr;          // List
  std::size_t expected = 0;            // RecordObject: the field whose key most likely comes next
  std::uint32_t seen = 0;              // RecordObject: bit i is set once field i has been read
  std::size_t next = 0;  // RecordArray, Location: values read; RecordObject: the key's field
};

constexpr std::size_t unknown_field = std::numeric_limits<std::size_t>::max();

// Where the next JSON value goes, and how to name it in an error description.
struct Slot {
  Target target;
  std::string_view name = {};  // the JSON key, or the key of the list holding an element
  bool element = false;        // an element of the list (or location) `name`
};

// Reads a toll file's records from the events of the JSON parser as they arrive. A handler
// function that returns false has stored the problem in `problem`.
class TollFileHandler {
 public:
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();

  // Reads a whole toll file, into `take_result`.
  TollFileHandler() { frames_.reserve(16); }
  // Reads one toll of a toll file's list into `toll`.
  explicit TollFileHandler(Toll& toll) : toll_(&toll) { frames_.reserve(16); }

  [[nodiscard]] TollFile take_result() { return std::move(result_); }
  [[nodiscard]] const std::string& problem() const { return problem_; }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    if (is_unknown(slot->target)) {
      skip_depth_ = 1;
      return true;
    }
    const RecordShape* const shape = slot->target.type->shape;
    if (shape == nullptr) {
      return wrong_value(*slot, ec);
    }
    frames_.push_back({.kind = Frame::Kind::RecordObject,
                       .target = slot->target,
                       .name = slot->name,
                       .shape = shape,
                       .next = unknown_field});
    return true;
  }

  bool on_object_end(std::size_t, boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    const Frame& frame = frames_.back();
    const std::span<const std::string_view> keys = frame.shape->keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if ((frame.seen & (1U << i)) == 0) {
        return fail(ec, "the " + std::string(frame.shape->noun) + " has no key \"" +
                            std::string(keys[i]) + "\"");
      }
    }
    frames_.pop_back();
    return true;
  }

  bool on_array_begin(boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    Frame frame{.target = slot->target, .name = slot->name};
    if (is_unknown(slot->target)) {
      skip_depth_ = 1;
      return true;
    }
    frame.shape = slot->target.type->shape;
    frame.push = slot->target.type->push;
    if (frame.shape != nullptr) {
      frame.kind = Frame::Kind::RecordArray;
    } else if (frame.push != nullptr) {
      frame.kind = Frame::Kind::List;
      reserve_like_previous_row(frame.target);
    } else if (target_as<std::array<double, 2>>(slot->target) != nullptr) {
      frame.kind = Frame::Kind::Location;
    } else {
      return wrong_value(*slot, ec);
    }
    frames_.push_back(frame);
    return true;
  }

  bool on_array_end(std::size_t, boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    const Frame& frame = frames_.back();
    if (frame.kind == Frame::Kind::Location && frame.next < 2) {
      return fail(ec, "\"" + std::string(frame.name) + "\" must be an array of two numbers");
    }
    if (frame.kind == Frame::Kind::RecordArray) {
      const RecordShape& shape = *frame.shape;
      if (frame.next < shape.keys.size()) {
        return fail(ec, "the " + std::string(shape.noun) +
                            " given as an array has no value for \"" +
                            std::string(shape.keys[frame.next]) + "\"");
      }
    }
    // A toll's sections are the bulk of the records: give back the room that growing left.
    if (std::vector<Section>* const sections = target_as<std::vector<Section>>(frame.target)) {
      sections->shrink_to_fit();
    }
    frames_.pop_back();
    return true;
  }

  bool on_key_part(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    if (skip_depth_ == 0) {
      key_.append(part.data(), part.size());
    }
    return true;
  }

  bool on_key(boost::json::string_view part, std::size_t, boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      return true;
    }
    std::string_view key(part.data(), part.size());
    if (!key_.empty()) {
      key_.append(key);
      key = key_;
    }
    Frame& frame = frames_.back();
    const std::span<const std::string_view> keys = frame.shape->keys;
    // Keys mostly come in field order: try the field after the last one first.
    std::size_t index = frame.expected;
    if (index >= keys.size() || keys[index] != key) {
      index = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    }
    frame.next = unknown_field;
    if (index < keys.size()) {
      if ((frame.seen & (1U << index)) != 0) {
        return fail(ec, "the key \"" + std::string(key) + "\" is given twice");
      }
      frame.seen |= 1U << index;
      frame.next = index;
      frame.expected = index + 1;
    }
    key_.clear();
    return true;
  }

  bool on_string_part(boost::json::string_view part, std::size_t, boost::json::error_code& ec) {
    return open_string(ec) && append_string(part);
  }

  bool on_string(boost::json::string_view part, std::size_t, boost::json::error_code& ec) {
    if (!open_string(ec)) {
      return false;
    }
    append_string(part);
    string_open_ = false;
    return true;
  }

  bool on_number_part(boost::json::string_view part, boost::json::error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }

  bool on_int64(std::int64_t value, boost::json::string_view part, boost::json::error_code& ec) {
    return on_number(static_cast<std::uint64_t>(value), true, part, ec);
  }

  bool on_uint64(std::uint64_t value, boost::json::string_view part, boost::json::error_code& ec) {
    return on_number(value, true, part, ec);
  }

  bool on_double(double, boost::json::string_view part, boost::json::error_code& ec) {
    return on_number(0, false, part, ec);
  }

  bool on_bool(bool value, boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      return true;
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    if (bool* const field = target_as<bool>(slot->target)) {
      *field = value;
      return true;
    }
    return is_unknown(slot->target) || wrong_value(*slot, ec);
  }

  bool on_null(boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      return true;
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    return is_unknown(slot->target) || wrong_value(*slot, ec);
  }

  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  bool fail(boost::json::error_code& ec, std::string problem) {
    problem_ = std::move(problem);
    ec = boost::json::error::exception;
    return false;
  }

  static std::string describe(const Slot& slot) {
    if (slot.name.empty()) {
      return "the toll file";
    }
    return (slot.element ? "an element of \"" : "\"") + std::string(slot.name) + "\"";
  }

  bool wrong_value(const Slot& slot, boost::json::error_code& ec) {
    return fail(ec, describe(slot) + " must be " + std::string(slot.target.type->expected));
  }

  // The rows of a price matrix mostly have one length: room for as many prices as the row
  // before spares growing each row step by step.
  void reserve_like_previous_row(const Target& list) {
    std::vector<double>* const row = target_as<std::vector<double>>(list);
    const auto* const rows =
        frames_.empty() ? nullptr
                        : target_as<std::vector<std::vector<double>>>(frames_.back().target);
    if (row != nullptr && rows != nullptr && rows->size() >= 2) {
      row->reserve((*rows)[rows->size() - 2].size());
    }
  }

  // The target of the value that starts now, taken from the innermost open object or array.
  std::optional<Slot> next_slot(boost::json::error_code& ec) {
    if (frames_.empty()) {
      if (toll_ != nullptr) {
        return Slot{.target = target_of(*toll_), .name = json_keys<TollFile>[0], .element = true};
      }
      return Slot{.target = target_of(result_)};
    }
    Frame& frame = frames_.back();
    switch (frame.kind) {
      case Frame::Kind::RecordObject:
        if (frame.next == unknown_field) {
          return Slot{};
        }
        return Slot{.target = frame.shape->field(frame.target.value, frame.next),
                    .name = frame.shape->keys[frame.next]};
      case Frame::Kind::RecordArray: {
        const RecordShape& shape = *frame.shape;
        if (frame.next == shape.keys.size()) {
          fail(ec, "the " + std::string(shape.noun) + " given as an array has more than " +
                       std::to_string(shape.keys.size()) + " values");
          return std::nullopt;
        }
        const std::size_t index = frame.next++;
        return Slot{.target = shape.field(frame.target.value, index), .name = shape.keys[index]};
      }
      case Frame::Kind::List:
        return Slot{.target = frame.push(frame.target.value), .name = frame.name, .element = true};
      case Frame::Kind::Location: {
        if (frame.next == 2) {
          fail(ec, "\"" + std::string(frame.name) + "\" must be an array of two numbers");
          return std::nullopt;
        }
        auto& location = *static_cast<std::array<double, 2>*>(frame.target.value);
        return Slot{
            .target = target_of(location[frame.next++]), .name = frame.name, .element = true};
      }
    }
    return std::nullopt;
  }

  // Finds the target of the string that starts with this part, once per string.
  bool open_string(boost::json::error_code& ec) {
    if (string_open_ || skip_depth_ > 0) {
      return true;
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    string_target_ = nullptr;
    if (std::string* const field = target_as<std::string>(slot->target)) {
      string_target_ = field;
    } else if (!is_unknown(slot->target)) {
      return wrong_value(*slot, ec);
    }
    string_open_ = true;
    return true;
  }

  bool append_string(boost::json::string_view part) {
    if (string_open_ && string_target_ != nullptr) {
      string_target_->append(part.data(), part.size());
    }
    return true;
  }

  // A number's text decides its type: the parser's own value is used only for an unsigned
  // integer, and only when the text is one (`-0` arrives as an integer, 1e3 as a double).
  bool on_number(std::uint64_t value, bool is_integer, boost::json::string_view part,
                 boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      number_.clear();
      return true;
    }
    std::string_view text(part.data(), part.size());
    if (!number_.empty()) {
      number_.append(text);
      text = number_;
    }
    // Most numbers of a toll file are prices in a matrix row: append them directly.
    std::vector<double>* const prices = !frames_.empty() && frames_.back().kind == Frame::Kind::List
                                            ? target_as<std::vector<double>>(frames_.back().target)
                                            : nullptr;
    if (prices != nullptr) {
      if (const std::optional<double> converted = read_float(text)) {
        prices->push_back(*converted);
        number_.clear();
        return true;
      }
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    bool accepted = true;
    if (double* const field = target_as<double>(slot->target)) {
      const std::optional<double> converted = read_float(text);
      if (!converted) {
        return fail(ec, describe(*slot) + " is beyond the range of floating-point numbers");
      }
      *field = *converted;
    } else if (std::uint64_t* const integer = target_as<std::uint64_t>(slot->target)) {
      if (!is_unsigned_integer_syntax(text)) {
        accepted = false;
      } else if (!is_integer) {
        return fail(ec, describe(*slot) + " is beyond the range of unsigned 64-bit integers");
      } else {
        *integer = value;
      }
    } else {
      accepted = is_unknown(slot->target);
    }
    number_.clear();
    return accepted || wrong_value(*slot, ec);
  }

  TollFile result_;
  Toll* toll_ = nullptr;  // the toll being read, when one toll is read on its own
  std::vector<Frame> frames_;
  std::size_t skip_depth_ = 0;  // nesting depth inside the value of an unknown key
  std::string key_;             // the parts of a key that arrives in pieces
  std::string number_;          // the parts of a number that arrives in pieces
  std::string* string_target_ = nullptr;
  bool string_open_ = false;
  std::string problem_;
};

// The line and column that the parser has reached, counting characters from 1.
class TextPosition {
 public:
  // Moves past `text`, the next bytes of the toll file.
  void advance(std::string_view text) {
    const std::size_t last_newline = text.rfind('\n');
    if (last_newline != std::string_view::npos) {
      line_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      column_ = 1;
      text.remove_prefix(last_newline + 1);
    }
    column_ += static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }

  // "line L, column C".
  [[nodiscard]] std::string text() const {
    return "line " + std::to_string(line_) + ", column " + std::to_string(column_);
  }

 private:
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The value of the four hexadecimal digits `text`, or nothing.
std::optional<unsigned> hex_value(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.size() != 4) {
    return std::nullopt;
  }
  return value;
}

// Why the parser stopped with `ec` right after `tail`, the last bytes it read, when that is an
// escaped UTF-16 surrogate (\ud800 to \udfff) that is not one half of a pair: the parser itself
// only says "syntax error" or "illegal trailing surrogate". Nothing for any other stop.
std::optional<std::string> lone_surrogate_problem(std::string_view tail,
                                                  boost::json::error_code ec) {
  const bool surrogate_error = ec == boost::json::error::illegal_leading_surrogate ||
                               ec == boost::json::error::illegal_trailing_surrogate;
  if (!surrogate_error && ec != boost::json::error::syntax) {
    return std::nullopt;
  }
  // A high surrogate that no "\u" follows stops the parser right after it, or after its
  // backslash; a surrogate error may come a few digits into the next escape.
  for (std::size_t at = tail.rfind("\\u"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : tail.rfind("\\u", at - 1)) {
    if (at + 6 > tail.size()) {
      if (!surrogate_error) {
        return std::nullopt;
      }
      continue;  // the next escape, cut short
    }
    const std::string_view rest = tail.substr(at + 6);
    if (!surrogate_error && !rest.empty() && rest != "\\") {
      return std::nullopt;
    }
    // The escape's backslash is not itself escaped.
    const std::size_t backslashes = at - (tail.find_last_not_of('\\', at) + 1);
    const std::optional<unsigned> unit = hex_value(tail.substr(at + 2, 4));
    if (!unit || backslashes % 2 != 0) {
      continue;
    }
    const std::string escape(tail.substr(at, 6));
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
      return "not valid JSON: " + escape +
             " is a lone UTF-16 surrogate: an escaped high surrogate (\\ud800 to \\udbff) "
             "must be followed by an escaped low one (\\udc00 to \\udfff)";
    }
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
      return "not valid JSON: " + escape +
             " is a lone UTF-16 surrogate: an escaped low surrogate (\\udc00 to \\udfff) "
             "must follow an escaped high one (\\ud800 to \\udbff)";
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// The file at `path` could not be opened or read, for the errno `error`.
TollFileError read_failure(std::string_view path, int error) {
  return TollFileError{fmt::format("{}: {}", path, std::strerror(error))};
}

// One reading of a toll file, handed to the parser in pieces of valid UTF-8 in file order: the
// whole text at once, or what each read of a stream gives.
class TollFileParse {
 public:
  explicit TollFileParse(std::string_view path) : path_(path), parser_(options()) {}

  // Parses `piece`, the next part of the file (the last when `more` is false). False when the
  // parse has ended, with `result` then holding why.
  [[nodiscard]] bool feed(std::string_view piece, bool more) {
    if (first_piece_) {
      first_piece_ = false;
      // A common way for a file written by another program to be no JSON: say so plainly.
      if (piece.starts_with(byte_order_mark)) {
        return fail("the file starts with a byte-order mark (U+FEFF), which JSON does not allow");
      }
    }
    boost::json::error_code ec;
    const std::size_t used = parser_.write_some(more, piece.data(), piece.size(), ec);
    position_.advance(piece.substr(0, used));
    keep_tail(piece.substr(0, used));
    if (ec) {
      const std::string& problem = parser_.handler().problem();
      if (!problem.empty()) {
        return fail(problem);
      }
      long_exponent_ = ec == boost::json::error::exponent_overflow;
      return fail(lone_surrogate_problem(tail_, ec).value_or("not valid JSON: " + ec.message()));
    }
    if (used < piece.size()) {
      return fail("content after the end of the toll file");
    }
    return true;
  }

  // `feed`, for a `piece` that may hold bytes that are not UTF-8: the parse ends at the first,
  // unless it ended before.
  [[nodiscard]] bool feed_checked(std::string_view piece, bool more) {
    const std::size_t valid = valid_utf8_length(piece);
    if (valid == piece.size()) {
      return feed(piece, more);
    }
    return feed(piece.substr(0, valid), true) && fail("not valid UTF-8");
  }

  // Whether the parse ended at a number whose exponent is beyond what the parser takes, which
  // `LongExponentRewriter` makes it take.
  [[nodiscard]] bool ended_at_long_exponent() const { return long_exponent_; }

  // The records, once the last piece was parsed; or why the file is no toll file.
  [[nodiscard]] std::variant<TollFile, TollFileError> result() {
    if (error_) {
      return std::move(*error_);
    }
    return parser_.handler().take_result();
  }

 private:
  static boost::json::parse_options options() {
    boost::json::parse_options options;
    options.max_depth = max_nesting_depth;
    // Every piece is checked before it is parsed: the parser need not check each string's bytes
    // again.
    options.allow_invalid_utf8 = true;
    return options;
  }

  bool fail(const std::string& problem) {
    error_ = TollFileError{std::string(path_) + ": " + position_.text() + ": " + problem};
    return false;
  }

  // Keeps the last bytes parsed, for what an escape just before a stop was.
  void keep_tail(std::string_view parsed) {
    constexpr std::size_t tail_size = 32;
    if (parsed.size() >= tail_size) {
      tail_.assign(parsed.substr(parsed.size() - tail_size));
      return;
    }
    tail_.append(parsed);
    if (tail_.size() > tail_size) {
      tail_.erase(0, tail_.size() - tail_size);
    }
  }

  std::string_view path_;
  boost::json::basic_parser<TollFileHandler> parser_;
  TextPosition position_;
  bool first_piece_ = true;
  std::string tail_;
  bool long_exponent_ = false;
  std::optional<TollFileError> error_;
};

// The length of the start of `text` that ends with a whole UTF-8 character: the rest may be
// the first bytes of a character that the next read completes.
std::size_t whole_characters(std::string_view text) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;  // a continuation byte: look further back for its lead byte
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

// `parse_toll_pieces` without its guard against exceptions.
std::variant<TollFile, TollFileError> parse_pieces(const PieceSource& source,
                                                   std::string_view path) {
  constexpr std::size_t piece_size = 64 * 1024;
  std::vector<char> buffer(piece_size + LongExponentRewriter::held_limit + 4);
  TollFileParse parse(path);
  LongExponentRewriter exponents;
  // Bytes of an unfinished character or number, or of a start too short to judge.
  std::size_t kept = 0;
  bool started = false;
  for (;;) {
    const std::ptrdiff_t count = source(buffer.data() + kept, piece_size);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return read_failure(path, errno);
    }
    const std::size_t size = kept + static_cast<std::size_t>(count);
    const std::string_view read(buffer.data(), size);
    if (count == 0) {
      // What is kept may be a character that the file ends inside: no UTF-8.
      (void)exponents.rewrite(std::span(buffer.data(), size), true);
      (void)parse.feed_checked(read, false);
      return parse.result();
    }
    // The byte-order mark is judged on the first three bytes together.
    if (!started && size < byte_order_mark.size()) {
      kept = size;
      continue;
    }
    started = true;
    const std::size_t settled =
        exponents.rewrite(std::span(buffer.data(), whole_characters(read)), false);
    const std::string_view piece = read.substr(0, settled);
    if (!parse.feed_checked(piece, true)) {
      return parse.result();
    }
    kept = size - piece.size();
    std::copy(read.end() - static_cast<std::ptrdiff_t>(kept), read.end(), buffer.begin());
  }
}

// The nesting depth of a toll in a toll file: inside the root and its list of tolls.
constexpr std::size_t toll_depth = 3;

// Reads the toll `text`, an element of the list of tolls, into `toll`. False when it is not
// strict JSON, is nested too deep for its place in the file, or is not a valid toll.
bool read_toll(std::string_view text, Toll& toll) {
  boost::json::parse_options options;
  options.max_depth = max_nesting_depth - (toll_depth - 1);
  options.allow_invalid_utf8 = true;  // the caller checks the text
  boost::json::basic_parser<TollFileHandler> parser(options, toll);
  boost::json::error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  return !ec && used == text.size();
}

// Consecutive tolls of a toll file, read as one piece of work.
struct TollBatch {
  std::vector<TollText> texts;
  std::vector<Toll> tolls;
  bool read = false;  // every toll of the batch was read without a problem
};

// Reads the tolls of the batch side by side with others.
void read_batch(std::string_view text, TollBatch& batch) {
  batch.tolls.resize(batch.texts.size());
  for (std::size_t i = 0; i < batch.texts.size(); ++i) {
    const std::string_view toll_text =
        text.substr(batch.texts[i].begin, batch.texts[i].end - batch.texts[i].begin);
    // Between the tolls the scan lets only ASCII through: the tolls' texts are all there is
    // to check.
    if (!is_valid_utf8(toll_text) || !read_toll(toll_text, batch.tolls[i])) {
      return;
    }
  }
  batch.read = true;
}

// The records of `text`, a toll file in the plain layout of `TollListScanner`, with its tolls
// read side by side on `jobs` threads and gathered in file order. Nothing when the text leaves
// the plain layout or any toll has a problem: what to report then, and where, only reading the
// whole text in one piece can tell.
std::optional<TollFile> parse_side_by_side(std::string_view text, JobCount jobs) {
  // Enough batches to keep every thread busy, small enough to be read while the scan goes on.
  const std::size_t batch_bytes =
      std::clamp<std::size_t>(text.size() / (8 * std::size_t{jobs.threads}), 1, 1 << 20);
  TollListScanner scanner(text);
  std::atomic<bool> failed = false;
  TollFile toll_file;
  try {
    run_in_order<TollBatch>(
        jobs, 2 * std::size_t{jobs.threads},
        {.cut = [&]() -> std::optional<TollBatch> {
           TollBatch batch;
           std::size_t bytes = 0;
           while (bytes < batch_bytes && !failed.load(std::memory_order_relaxed)) {
             const std::optional<TollText> toll = scanner.next();
             if (!toll) {
               break;
             }
             batch.texts.push_back(*toll);
             bytes += toll->end - toll->begin;
           }
           if (batch.texts.empty()) {
             return std::nullopt;
           }
           return batch;
         },
         .work = [&](TollBatch& batch) { read_batch(text, batch); },
         .hand_on =
             [&](TollBatch& batch) {
               if (!batch.read) {
                 failed.store(true, std::memory_order_relaxed);
                 return;
               }
               std::move(batch.tolls.begin(), batch.tolls.end(),
                         std::back_inserter(toll_file.tolls));
             }});
  } catch (const std::exception&) {
    return std::nullopt;  // reading in one piece meets the same failure and reports it
  }
  if (failed.load() || !scanner.complete()) {
    return std::nullopt;
  }
  return toll_file;
}

// Runs `parse` (of the toll file at `path`), turning a library's exception other than memory
// running out into the reason the file did not load.
template <typename Parse>
std::variant<TollFile, TollFileError> parse_guarded(std::string_view path, Parse parse) {
  try {
    return parse();
  } catch (const std::bad_alloc&) {
    throw;  // for the caller to report: memory is not the toll file's fault
  } catch (const std::exception& error) {
    return TollFileError{std::string(path) + ": " + error.what()};
  }
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

std::variant<TollFile, TollFileError> parse_toll_file(std::string_view text, std::string_view path,
                                                      JobCount jobs) {
  if (jobs.threads > 1) {
    if (std::optional<TollFile> toll_file = parse_side_by_side(text, jobs)) {
      return std::move(*toll_file);
    }
  }
  return parse_guarded(path, [&]() -> std::variant<TollFile, TollFileError> {
    TollFileParse parse(path);
    (void)parse.feed_checked(text, false);
    if (!parse.ended_at_long_exponent()) {
      return parse.result();
    }
    // Rare enough to be read again from the start, from a copy that the parser takes.
    std::string rewritten(text);
    (void)LongExponentRewriter().rewrite(rewritten, true);
    TollFileParse again(path);
    (void)again.feed_checked(rewritten, false);
    return again.result();
  });
}

std::variant<TollFile, TollFileError> parse_toll_pieces(const PieceSource& source,
                                                        std::string_view path) {
  return parse_guarded(path, [&] { return parse_pieces(source, path); });
}

std::variant<TollFile, TollFileError> parse_toll_stream(int fd, std::string_view path) {
  return parse_toll_pieces(
      [fd](char* buffer, std::size_t capacity) { return ::read(fd, buffer, capacity); }, path);
}

std::variant<TollFile, TollFileError> load_toll_file(const std::string& path, JobCount jobs) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return read_failure(path, errno);
  }
  // Closed on every way out, memory running out included.
  const FileCloser closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return read_failure(path, errno);
  }
  // A regular file is mapped into memory, all of its pages at once: that spares copying it and
  // faulting in as much fresh memory. Anything else (a pipe, a device, an empty file) is parsed
  // as it is read.
  const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  if (S_ISREG(status.st_mode) && size > 0) {
    if (const std::optional<MappedFile> mapped = MappedFile::map(fd, size)) {
      auto parsed = parse_toll_file(mapped->text(), path, jobs);
      // What was read of a file cut short is not the file, whatever came of it.
      if (mapped->cut_short()) {
        fatal("{}: the file was cut short while it was read", path);
      }
      return parsed;
    }
  }
  return parse_toll_stream(fd, path);
}
