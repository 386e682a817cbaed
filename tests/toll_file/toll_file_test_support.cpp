/*
 * Supplies the toll file tests with a small known file and large made-up ones, and with helpers
 * that reduce a parse result to values an assertion can compare. The base records mirror the base
 * text, and edits of that text give the single-change cases. The generator writes JSON token by
 * token into one growing buffer, draws its choices from one seeded state, and notes where each
 * toll begins and ends so that tests can replace it. Its values keep to the types and ranges of
 * their fields, so the text loads.
 */
#include "toll_file/toll_file_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

void PrintTo(const TollFile& toll_file, std::ostream* out) { *out << toll_file_to_json(toll_file); }

// These values must be kept in step with `base_text`, which the tests parse and compare with them.
// The records are built from the innermost outward, as each goes into a list of the next.
TollFile base_records() {
  const Segment segment{
      .permalink = "https://map/17", .id = 17, .forwards = true, .from_node = 3, .to_node = 4};
  const Section section{.section_id = "NORTH",
                        .road_local_name = "A 1",
                        .section_local_name = "North",
                        .location = {48.5, 2.0},
                        .segments = {segment}};
  const Matrix matrix{.friendly_name = "Car",
                      .matrix_prices = {{0.0, 2.5}, {2.5, 0.0}},
                      .permit_id = "P",
                      .limit_to_vehicles = {"CAR"}};
  const Toll toll{.toll_id = "A1",
                  .road_local_name = "A 1",
                  .currency = "EUR",
                  .currency_code = "978",
                  .polyline = "_p~iF~ps|U",
                  .type = "toll",
                  .rules = {"entry_exit_price"},
                  .entry_exit_matrix = {matrix},
                  .sections = {section}};
  return TollFile{.tolls = {toll}};
}

std::string edited(std::string_view from, std::string_view to) {
  std::string text(base_text);
  const std::size_t at = text.find(from);
  // Without this check a `from` that no longer occurs would make replace throw. Instead the test
  // is marked as failed with the passage named, and the text comes back unchanged.
  if (at == std::string::npos) {
    ADD_FAILURE() << "not in the base text: " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

std::variant<TollFile, TollFileError> parse(std::string_view text) {
  return parse_toll_file(text, "tolls.json");
}

std::string description_of(const std::variant<TollFile, TollFileError>& loaded) {
  const auto* error = std::get_if<TollFileError>(&loaded);
  return error != nullptr ? error->description : "(loaded)";
}

std::optional<TollFile> records_of(const std::variant<TollFile, TollFileError>& loaded) {
  // Two failed parses both give nullopt and compare equal, so comparing two parses needs
  // description_of as well.
  const auto* toll_file = std::get_if<TollFile>(&loaded);
  return toll_file != nullptr ? std::optional(*toll_file) : std::nullopt;
}

namespace {

// Writes the text of a made-up toll file from a fixed pseudo-random sequence (splitmix64).
class TollFileGenerator {
 public:
  explicit TollFileGenerator(std::uint64_t seed) : state_(seed) {}

  // Meant for one call per generator, since the buffer is moved into the result at the end.
  GeneratedTollFile generate(std::size_t toll_count, bool array_root) {
    GeneratedTollFile generated;
    space();
    out_ += array_root ? "[" : "{";
    space();
    if (!array_root) {
      out_ += "\"tolls\"";
      space();
      out_ += ':';
      space();
    }
    out_ += '[';
    for (std::size_t i = 0; i < toll_count; ++i) {
      if (i > 0) {
        space();
        out_ += ',';
      }
      space();
      // Taken after the leading whitespace, as the end is taken before the trailing one, so the
      // two offsets enclose exactly the toll. The end is one past its last byte.
      generated.toll_begins.push_back(out_.size());
      toll();
      generated.toll_ends.push_back(out_.size());
    }
    space();
    out_ += ']';
    space();
    out_ += array_root ? "]" : "}";
    space();
    generated.text = std::move(out_);
    return generated;
  }

 private:
  using Field = std::pair<std::string_view, std::function<void()>>;

  // Unsigned arithmetic wraps at 64 bits, so the sequence depends on the seed alone. The state
  // moves on by one addition; the mixing works on the copy in `z`.
  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // `n` must not be 0. below(4) gives 0 to 3.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  template <std::size_t N>
  std::string_view any_of(const std::string_view (&choices)[N]) {
    return choices[below(N)];
  }

  void space() {
    static constexpr std::string_view spaces[] = {"", "", "", " ", " ", "  ", "\n", "\r\n  ", "\t"};
    out_ += any_of(spaces);
  }

  void string() {
    // These are JSON spellings, quotes included. Several hold brackets, commas or escaped quotes,
    // which must not be taken for the structure around them.
    static constexpr std::string_view strings[] = {
        R"("A1")",
        R"("")",
        R"("say \"hi\"")",
        R"("]}, [{\"tolls\": [")",
        R"("back\\slash\\")",
        R"("\\")",
        R"("\\\"")",
        R"("\u00e9t\u00e9 \ud83d\ude97")",
        "\"caf\xC3\xA9 \xE2\x82\xAC\"",
        R"("\/\b\f\n\r\t\u0000")",
        R"("a,b:c{d}e[f]")",
    };
    if (below(4) != 0) {
      out_ += any_of(strings);
      return;
    }
    // A long text, as a polyline is, that crosses the scan's blocks at any offset.
    out_ += '"';
    // Writes 0 to 399 characters out of the 94 from ! to ~. A quote or backslash gets a backslash
    // in front, so the string stays valid.
    for (std::size_t i = below(400); i > 0; --i) {
      const auto c = static_cast<char>('!' + below('~' - '!' + 1));
      if (c == '"' || c == '\\') {
        out_ += '\\';
      }
      out_ += c;
    }
    out_ += '"';
  }

  void float_number() {
    static constexpr std::string_view numbers[] = {
        "0",
        "-0",
        "12",
        "-3.25",
        "1e3",
        "2.5E-2",
        "-0.0",
        "1E-400",
        "4.9e-324",
        "1E+2",
        "-1e-7",
        "1.7976931348623157e308",
        "0.30000000000000004",
        "123456789012345678901234567890.25",
        "0.000000000000000000000000000000000000000000000000012345678901234567890123",
    };
    if (below(2) == 0) {
      out_ += any_of(numbers);
    } else {
      // Integer division leaves 0 to 99 before the point, and the part after it is not padded:
      // 1234 and 5 give 12.5.
      out_ += std::to_string(below(10000) / 100) + "." + std::to_string(below(100));
    }
  }

  void integer() {
    static constexpr std::string_view integers[] = {"0", "17", "18446744073709551615"};
    if (below(2) == 0) {
      out_ += any_of(integers);
    } else {
      out_ += std::to_string(next());
    }
  }

  // A value for a key that names no field.
  void unknown_value() {
    // A number field would reject -1e999 as out of range, but here it loads because the value is
    // dropped.
    static constexpr std::string_view values[] = {
        "null",
        "true",
        "-1e999",
        R"("]")",
        R"({"tolls": [{}], "x": ["}", {"[": null}]})",
        "[[], {}, [[\"\\\\\"]]]",
    };
    out_ += any_of(values);
  }

  void list(std::size_t count, const std::function<void()>& element) {
    out_ += '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) {
        space();
        out_ += ',';
      }
      space();
      element();
    }
    space();
    out_ += ']';
  }

  // A record in array form, or in object form with its keys in field order or shuffled and
  // perhaps a key that names no field.
  void record(std::vector<Field> fields) {
    // Array form has no keys, so the values must stay in field order; shuffling and the extra key
    // come only after this return.
    if (below(4) == 0) {
      list(fields.size(), [&, i = std::size_t{0}]() mutable { fields[i++].second(); });
      return;
    }
    if (below(3) == 0) {
      // Fisher-Yates shuffle: for i from the field count down to 2, position i - 1 is swapped with
      // one from 0 to i - 1.
      for (std::size_t i = fields.size(); i > 1; --i) {
        std::swap(fields[i - 1], fields[below(i)]);
      }
    }
    static constexpr std::string_view unknown_keys[] = {"source", "tolls", "]}", "Id", ""};
    if (below(3) == 0) {
      fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(below(fields.size() + 1)),
                    Field{any_of(unknown_keys), [this] { unknown_value(); }});
    }
    out_ += '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) {
        space();
        out_ += ',';
      }
      space();
      out_ += '"';
      out_ += fields[i].first;
      out_ += '"';
      space();
      out_ += ':';
      space();
      fields[i].second();
    }
    space();
    out_ += '}';
  }

  std::function<void()> strings(std::size_t count) {
    // The count is fixed when the field list is built and copied into the closure, which runs
    // later, when the field is written.
    return [this, count] { list(count, [this] { string(); }); };
  }

  void segment() {
    // The order of this list is the field order that array form relies on; the same holds for the
    // other records below.
    record({{"permalink", [this] { string(); }},
            {"id", [this] { integer(); }},
            {"forwards", [this] { out_ += below(2) == 0 ? "true" : "false"; }},
            {"fromNode", [this] { integer(); }},
            {"toNode", [this] { integer(); }}});
  }

  void section() {
    record({{"section_id", [this] { string(); }},
            {"road_local_name", [this] { string(); }},
            {"section_local_name", [this] { string(); }},
            {"location", [this] { list(2, [this] { float_number(); }); }},
            {"segments", [this] { list(below(3), [this] { segment(); }); }}});
  }

  void matrix() {
    // Drawn once and shared by rows and columns, so the matrix is square, from 0 by 0 to 4 by 4.
    const std::size_t size = below(5);
    record(
        {{"friendly_name", [this] { string(); }},
         {"matrix_prices",
          [this, size] { list(size, [this, size] { list(size, [this] { float_number(); }); }); }},
         {"permit_id", [this] { string(); }},
         {"limit_to_vehicles", strings(below(3))}});
  }

  void toll() {
    // Keys are compared once their escapes are decoded.
    const std::string_view toll_id_key = below(8) == 0 ? R"(toll\u005fid)" : "toll_id";
    record({{toll_id_key, [this] { string(); }},
            {"road_local_name", [this] { string(); }},
            {"currency", [this] { string(); }},
            {"currency_code", [this] { string(); }},
            {"polyline", [this] { string(); }},
            {"type", [this] { string(); }},
            {"rules", strings(below(3))},
            {"entry_exit_matrix", [this] { list(below(3), [this] { matrix(); }); }},
            {"sections", [this] { list(1 + below(5), [this] { section(); }); }}});
  }

  std::string out_;
  std::uint64_t state_;
};

}  // namespace

GeneratedTollFile generate_toll_file(std::size_t toll_count, bool array_root, std::uint64_t seed) {
  return TollFileGenerator(seed).generate(toll_count, array_root);
}

std::string_view base_toll_text() {
  const std::string_view list_start = R"({"tolls": [)";
  // Drops the 11 characters of `list_start` and the closing `]}`, so `base_text` must start and
  // end in exactly that way and hold one toll. The result is a view into `base_text`, not a copy.
  return base_text.substr(list_start.size(), base_text.size() - list_start.size() - 2);
}
