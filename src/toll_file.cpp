#include "toll_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "io/utf8_text.hpp"

namespace {

// Deeper than any toll file needs (six levels), shallow enough that the parser's recursion
// stays well inside the stack, also under the sanitizers.
constexpr std::size_t max_nesting_depth = 1000;

// What a JSON value is read into: a field of a record, a list, a record, or nothing at all
// (`nullptr`) for the value of a key that names no field.
using Target = std::variant<std::nullptr_t, std::string*, double*, std::uint64_t*, bool*,
                            std::array<double, 2>*, std::vector<std::string>*, std::vector<double>*,
                            std::vector<std::vector<double>>*, TollFile*, Toll*, Matrix*, Section*,
                            Segment*, std::vector<Toll>*, std::vector<Matrix>*,
                            std::vector<Section>*, std::vector<Segment>*>;

// The JSON keys and field targets of each record, in field order.
template <typename Record>
struct Fields;

template <>
struct Fields<TollFile> {
  static constexpr std::string_view noun = "toll file";
  static constexpr std::array<std::string_view, 1> keys{"tolls"};
  static Target field(TollFile& toll_file, std::size_t) { return &toll_file.tolls; }
};

template <>
struct Fields<Toll> {
  static constexpr std::string_view noun = "toll";
  static constexpr std::array<std::string_view, 9> keys{
      "toll_id", "road_local_name", "currency",          "currency_code", "polyline",
      "type",    "rules",           "entry_exit_matrix", "sections"};
  static Target field(Toll& toll, std::size_t index) {
    switch (index) {
      case 0:
        return &toll.toll_id;
      case 1:
        return &toll.road_local_name;
      case 2:
        return &toll.currency;
      case 3:
        return &toll.currency_code;
      case 4:
        return &toll.polyline;
      case 5:
        return &toll.type;
      case 6:
        return &toll.rules;
      case 7:
        return &toll.entry_exit_matrix;
      default:
        return &toll.sections;
    }
  }
};

template <>
struct Fields<Matrix> {
  static constexpr std::string_view noun = "matrix";
  static constexpr std::array<std::string_view, 4> keys{"friendly_name", "matrix_prices",
                                                        "permit_id", "limit_to_vehicles"};
  static Target field(Matrix& matrix, std::size_t index) {
    switch (index) {
      case 0:
        return &matrix.friendly_name;
      case 1:
        return &matrix.matrix_prices;
      case 2:
        return &matrix.permit_id;
      default:
        return &matrix.limit_to_vehicles;
    }
  }
};

template <>
struct Fields<Section> {
  static constexpr std::string_view noun = "section";
  static constexpr std::array<std::string_view, 5> keys{
      "section_id", "road_local_name", "section_local_name", "location", "segments"};
  static Target field(Section& section, std::size_t index) {
    switch (index) {
      case 0:
        return &section.section_id;
      case 1:
        return &section.road_local_name;
      case 2:
        return &section.section_local_name;
      case 3:
        return &section.location;
      default:
        return &section.segments;
    }
  }
};

template <>
struct Fields<Segment> {
  static constexpr std::string_view noun = "segment";
  static constexpr std::array<std::string_view, 5> keys{"permalink", "id", "forwards", "fromNode",
                                                        "toNode"};
  static Target field(Segment& segment, std::size_t index) {
    switch (index) {
      case 0:
        return &segment.permalink;
      case 1:
        return &segment.id;
      case 2:
        return &segment.forwards;
      case 3:
        return &segment.from_node;
      default:
        return &segment.to_node;
    }
  }
};

template <typename T>
concept IsRecord = requires {
  Fields<T>::keys;
};

template <typename T>
struct IsListType : std::false_type {};
template <typename Element>
struct IsListType<std::vector<Element>> : std::true_type {};
template <typename T>
concept IsList = IsListType<T>::value;

template <typename T>
using Pointee = std::remove_pointer_t<T>;

// A record type as the reader needs it: its JSON keys in field order, its name for error
// descriptions, and the targets of its fields.
struct RecordShape {
  std::span<const std::string_view> keys;
  std::string_view noun;
  Target (*field)(const Target& record, std::size_t index);
};

template <typename Record>
Target field_of(const Target& record, std::size_t index) {
  return Fields<Record>::field(*std::get<Record*>(record), index);
}

template <typename Record>
constexpr RecordShape shape_of{Fields<Record>::keys, Fields<Record>::noun, &field_of<Record>};

// The shape of the record that `target` points to, or null when it is no record.
const RecordShape* record_shape(const Target& target) {
  return std::visit(
      [](auto pointer) -> const RecordShape* {
        using T = Pointee<decltype(pointer)>;
        if constexpr (IsRecord<T>) {
          return &shape_of<T>;
        } else {
          return nullptr;
        }
      },
      target);
}

// Appends a default element to a list and returns it as the next value's target.
using PushElement = Target (*)(const Target& list);

template <typename List>
Target push_element(const Target& list) {
  List& elements = *std::get<List*>(list);
  elements.emplace_back();
  return &elements.back();
}

// How to append to the list that `target` points to, or null when it is no list.
PushElement element_pusher(const Target& target) {
  return std::visit(
      [](auto pointer) -> PushElement {
        using T = Pointee<decltype(pointer)>;
        if constexpr (IsList<T>) {
          return &push_element<T>;
        } else {
          return nullptr;
        }
      },
      target);
}

// What a value for `target` must look like, for error descriptions.
std::string_view expected_value(const Target& target) {
  return std::visit(
      [](auto pointer) -> std::string_view {
        using T = Pointee<decltype(pointer)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return "a string";
        } else if constexpr (std::is_same_v<T, double>) {
          return "a number";
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          return "an unsigned 64-bit integer";
        } else if constexpr (std::is_same_v<T, bool>) {
          return "true or false";
        } else if constexpr (std::is_same_v<T, std::array<double, 2>>) {
          return "an array of two numbers";
        } else if constexpr (IsList<T>) {
          return "an array";
        } else if constexpr (IsRecord<T>) {
          return "an object or an array";
        } else {
          return "any value";
        }
      },
      target);
}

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

// The field or element that `target` points to when it is a `T`, otherwise null.
template <typename T>
T* target_as(const Target& target) {
  T* const* const pointer = std::get_if<T*>(&target);
  return pointer != nullptr ? *pointer : nullptr;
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
  static constexpr std::size_t max_array_size = -1;
  static constexpr std::size_t max_object_size = -1;
  static constexpr std::size_t max_string_size = -1;
  static constexpr std::size_t max_key_size = -1;

  TollFileHandler() { frames_.reserve(16); }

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
    if (std::holds_alternative<std::nullptr_t>(slot->target)) {
      skip_depth_ = 1;
      return true;
    }
    const RecordShape* const shape = record_shape(slot->target);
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
    if (std::holds_alternative<std::nullptr_t>(slot->target)) {
      skip_depth_ = 1;
      return true;
    }
    frame.shape = record_shape(slot->target);
    frame.push = element_pusher(slot->target);
    if (frame.shape != nullptr) {
      frame.kind = Frame::Kind::RecordArray;
    } else if (frame.push != nullptr) {
      frame.kind = Frame::Kind::List;
      reserve_like_previous_row(frame.target);
    } else if (std::holds_alternative<std::array<double, 2>*>(slot->target)) {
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
    return std::holds_alternative<std::nullptr_t>(slot->target) || wrong_value(*slot, ec);
  }

  bool on_null(boost::json::error_code& ec) {
    if (skip_depth_ > 0) {
      return true;
    }
    const std::optional<Slot> slot = next_slot(ec);
    if (!slot) {
      return false;
    }
    return std::holds_alternative<std::nullptr_t>(slot->target) || wrong_value(*slot, ec);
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
    return fail(ec, describe(slot) + " must be " + std::string(expected_value(slot.target)));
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
      return Slot{.target = &result_};
    }
    Frame& frame = frames_.back();
    switch (frame.kind) {
      case Frame::Kind::RecordObject:
        if (frame.next == unknown_field) {
          return Slot{.target = nullptr};
        }
        return Slot{.target = frame.shape->field(frame.target, frame.next),
                    .name = frame.shape->keys[frame.next]};
      case Frame::Kind::RecordArray: {
        const RecordShape& shape = *frame.shape;
        if (frame.next == shape.keys.size()) {
          fail(ec, "the " + std::string(shape.noun) + " given as an array has more than " +
                       std::to_string(shape.keys.size()) + " values");
          return std::nullopt;
        }
        const std::size_t index = frame.next++;
        return Slot{.target = shape.field(frame.target, index), .name = shape.keys[index]};
      }
      case Frame::Kind::List:
        return Slot{.target = frame.push(frame.target), .name = frame.name, .element = true};
      case Frame::Kind::Location: {
        if (frame.next == 2) {
          fail(ec, "\"" + std::string(frame.name) + "\" must be an array of two numbers");
          return std::nullopt;
        }
        auto& location = *std::get<std::array<double, 2>*>(frame.target);
        return Slot{.target = &location[frame.next++], .name = frame.name, .element = true};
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
    } else if (!std::holds_alternative<std::nullptr_t>(slot->target)) {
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
    } else if (std::uint64_t* const field = target_as<std::uint64_t>(slot->target)) {
      if (!is_unsigned_integer_syntax(text)) {
        accepted = false;
      } else if (!is_integer) {
        return fail(ec, describe(*slot) + " is beyond the range of unsigned 64-bit integers");
      } else {
        *field = value;
      }
    } else {
      accepted = std::holds_alternative<std::nullptr_t>(slot->target);
    }
    number_.clear();
    return accepted || wrong_value(*slot, ec);
  }

  TollFile result_;
  std::vector<Frame> frames_;
  std::size_t skip_depth_ = 0;  // nesting depth inside the value of an unknown key
  std::string key_;             // the parts of a key that arrives in pieces
  std::string number_;          // the parts of a number that arrives in pieces
  std::string* string_target_ = nullptr;
  bool string_open_ = false;
  std::string problem_;
};

// "line L, column C" of the byte at `offset` in `text`, counting characters from 1.
std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::string_view line_text = before.substr(line_start);
  const auto column = 1 + std::count_if(line_text.begin(), line_text.end(), [](char c) {
                        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                      });
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

TollFileError load_failure(std::string_view path) {
  return TollFileError{"Failed to load toll file " + std::string(path)};
}

// The rest of the open file `fd`, read from where it stands, or nothing when reading fails.
std::optional<std::string> read_rest(int fd, std::size_t size_guess) {
  std::string content(size_guess + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {
      content.resize(content.size() * 2);
    }
    const ssize_t count = ::read(fd, content.data() + used, content.size() - used);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    used += static_cast<std::size_t>(count);
  }
  content.resize(used);
  return content;
}

}  // namespace

std::variant<TollFile, TollFileError> parse_toll_file(std::string_view text,
                                                      std::string_view path) {
  if (!is_valid_utf8(text)) {
    return load_failure(path);
  }
  boost::json::parse_options options;
  options.max_depth = max_nesting_depth;
  // The whole text was checked above: the parser need not check each string's bytes again.
  options.allow_invalid_utf8 = true;
  try {
    boost::json::basic_parser<TollFileHandler> parser(options);
    boost::json::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    std::string problem;
    if (ec) {
      problem = parser.handler().problem().empty() ? "not valid JSON: " + ec.message()
                                                   : parser.handler().problem();
    } else if (used < text.size()) {
      problem = "content after the end of the toll file";
    } else {
      return parser.handler().take_result();
    }
    return TollFileError{std::string(path) + ": " + position_of(text, used) + ": " + problem};
  } catch (const std::exception& error) {
    return TollFileError{std::string(path) + ": " + error.what()};
  }
}

std::variant<TollFile, TollFileError> load_toll_file(const std::string& path) {
  // A regular file is mapped into memory, all of its pages at once: that spares copying it and
  // faulting in as much fresh memory. Anything else (a pipe, an empty file) is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return load_failure(path);
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return load_failure(path);
  }
  const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  if (S_ISREG(status.st_mode) && size > 0) {
    void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapping != MAP_FAILED) {
      ::close(fd);
      std::variant<TollFile, TollFileError> loaded =
          parse_toll_file(std::string_view(static_cast<const char*>(mapping), size), path);
      ::munmap(mapping, size);
      return loaded;
    }
  }
  const std::optional<std::string> content = read_rest(fd, size);
  ::close(fd);
  if (!content) {
    return load_failure(path);
  }
  return parse_toll_file(*content, path);
}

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
  template <typename Record>
  requires IsRecord<Record>
  void write(const Record& record, int depth) {
    begin_object();
    for (std::size_t i = 0; i < Fields<Record>::keys.size(); ++i) {
      // The reader's field table hands out pointers for filling a record; here they are only
      // read through.
      const Target value = Fields<Record>::field(const_cast<Record&>(record), i);
      std::visit(
          [&](auto pointer) {
            if constexpr (std::is_pointer_v<decltype(pointer)>) {
              field(Fields<Record>::keys[i], *pointer, depth);
            }
          },
          value);
    }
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
std::size_t estimate_json_size(const TollFile& toll_file) {
  constexpr std::size_t line = 24;         // newline, indent, key or punctuation
  constexpr std::size_t number_line = 40;  // newline, indent up to 14, digits, comma
  std::size_t text = 0;
  std::size_t lines = 4;
  std::size_t numbers = 0;
  for (const Toll& toll : toll_file.tolls) {
    text += toll.toll_id.size() + toll.road_local_name.size() + toll.currency.size() +
            toll.currency_code.size() + toll.polyline.size() + toll.type.size();
    lines += 14 + toll.rules.size();
    for (const std::string& rule : toll.rules) {
      text += rule.size();
    }
    for (const Matrix& matrix : toll.entry_exit_matrix) {
      text += matrix.friendly_name.size() + matrix.permit_id.size();
      lines += 8 + matrix.limit_to_vehicles.size() + 2 * matrix.matrix_prices.size();
      for (const std::string& vehicle : matrix.limit_to_vehicles) {
        text += vehicle.size();
      }
      for (const std::vector<double>& row : matrix.matrix_prices) {
        numbers += row.size();
      }
    }
    for (const Section& section : toll.sections) {
      text += section.section_id.size() + section.road_local_name.size() +
              section.section_local_name.size();
      lines += 10;
      numbers += 2;
      for (const Segment& segment : section.segments) {
        text += segment.permalink.size();
        lines += 7;
        numbers += 3;
      }
    }
  }
  return text + text / 16 + lines * line + numbers * number_line;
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
