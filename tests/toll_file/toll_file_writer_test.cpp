/*
 * Checks the JSON writer against fixed texts, against the reader and against itself. Records are
 * built in memory or parsed from text, turned into one string by `toll_file_to_json`, and compared
 * or searched byte for byte, so white space, digits and escapes count. The same text must also
 * come out of `write_toll_file_json`, which hands it over in pieces, and of `toll_file_json_part`,
 * which returns the share of a range of tolls. The whole string is the reference for both.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toll_file/toll_file.hpp"
#include "toll_file/toll_file_test_support.hpp"

namespace {

// The written form of a toll file with one toll of two sections and one matrix.
constexpr std::string_view sample_json = R"({
  "tolls": [
    {
      "toll_id": "",
      "road_local_name": "",
      "currency": "",
      "currency_code": "",
      "polyline": "",
      "type": "",
      "rules": [
        "entry_exit_price"
      ],
      "entry_exit_matrix": [
        {
          "friendly_name": "",
          "matrix_prices": [
            [
              0.0,
              2.5
            ],
            [
              2.5,
              0.0
            ]
          ],
          "permit_id": "",
          "limit_to_vehicles": []
        }
      ],
      "sections": [
        {
          "section_id": "",
          "road_local_name": "",
          "section_local_name": "",
          "location": [
            48.5,
            2.0
          ],
          "segments": [
            {
              "permalink": "",
              "id": 17,
              "forwards": true,
              "fromNode": 3,
              "toNode": 4
            }
          ]
        },
        {
          "section_id": "",
          "road_local_name": "",
          "section_local_name": "",
          "location": [
            48.75,
            2.25
          ],
          "segments": []
        }
      ]
    }
  ]
})";

// Strings and lists left unset must still be written, as "" and [], rather than left out, so only
// members with other values are set here.
TEST(TollFileWriterTest, WritesTheIndentedLayout) {
  Toll toll;
  toll.rules = {"entry_exit_price"};
  toll.entry_exit_matrix.resize(1);
  toll.entry_exit_matrix[0].matrix_prices = {{0.0, 2.5}, {2.5, 0.0}};
  toll.sections.resize(2);
  toll.sections[0].location = {48.5, 2.0};
  toll.sections[0].segments.resize(1);
  // The reference stays valid because neither `sections` nor `segments` is resized after it is
  // taken; a resize could move the elements.
  Segment& segment = toll.sections[0].segments[0];
  segment.id = 17;
  segment.forwards = true;
  segment.from_node = 3;
  segment.to_node = 4;
  toll.sections[1].location = {48.75, 2.25};
  EXPECT_EQ(toll_file_to_json(TollFile{.tolls = {toll}}), sample_json);
  EXPECT_EQ(toll_file_to_json(TollFile{}), "{\n  \"tolls\": []\n}");
  // One row without prices differs from no rows: the outer list still breaks over lines, with []
  // on a line of its own.
  toll.entry_exit_matrix[0].matrix_prices = {{}};
  EXPECT_NE(toll_file_to_json(TollFile{.tolls = {toll}})
                .find("\"matrix_prices\": [\n            []\n          ],"),
            std::string::npos);
}

// The text of `number` as the writer puts it in a location.
std::string written_float(double number) {
  TollFile toll_file{.tolls = {Toll{}}};
  toll_file.tolls[0].sections.resize(1);
  toll_file.tolls[0].sections[0].location = {number, 0};
  const std::string text = toll_file_to_json(toll_file);
  // The 14 is the length of the searched text, line break included. With a single section in the
  // file, the first match is the right one.
  const std::size_t start = text.find("\"location\": [\n") + 14;
  const std::size_t first = text.find_first_not_of(' ', start);
  // The number is the first of the pair, so a comma ends it: from `2.5,` comes 2.5.
  return text.substr(first, text.find(',', first) - first);
}

TEST(TollFileWriterTest, WritesFloatsInShortestFormWithLayoutRules) {
  struct Case {
    double number;
    std::string_view text;
  };
  // The digits are the fewest that read back as the same double, and the size picks the notation:
  // 1e15 and 1e-5 are written out, 1e16 and 1e-6 take an exponent. Near 1234567890123456.7 doubles
  // lie 0.25 apart, so the stored value ends in 6.75 and the single decimal .8 is enough to find
  // it again. JSON has no NaN or infinity, hence null.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2, "2.0"},
      {5, "5.0"},
      {1e2, "100.0"},
      {1500, "1500.0"},
      {0.10, "0.1"},
      {-12.34, "-12.34"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123456789012345.6, "123456789012345.6"},
      {1234567890123456.7, "1234567890123456.8"},
      {0.5, "0.5"},
      {1e-5, "0.00001"},
      {-0.000123, "-0.000123"},
      {1e-6, "1e-6"},
      {1.234e-7, "1.234e-7"},
      {4.9e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    // Comparing texts tells -0.0 from 0.0, which are equal as doubles.
    EXPECT_EQ(written_float(c.number), c.text) << "number: " << c.number;
  }
}

TEST(TollFileWriterTest, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  // The zero byte is appended separately, because a string built from a plain literal would end at
  // it.
  const std::string text = std::string("\"\\\b\t\n\f\r\x1b\x1f", 9) + std::string(1, '\0') +
                           "/\x7f" + "é" + "\xF0\x9F\x9A\x97";
  TollFile toll_file{.tolls = {Toll{}}};
  toll_file.tolls[0].toll_id = text;
  const std::string json = toll_file_to_json(toll_file);
  EXPECT_NE(json.find(R"("toll_id": "\"\\\b\t\n\f\r\u001b\u001f\u0000/)"
                      "\x7f"
                      R"(é🚗",)"),
            std::string::npos)
      << json;
}

TEST(TollFileWriterTest, WritingWhatWasReadGivesTheSameText) {
  std::string messy =
      edited(R"("polyline": "_p~iF~ps|U")", R"("polyline": "\u0041\/\u001B\"", "unknown": [1, 2])");
  // The 9 is the length of the replaced pair. -1e-400 is too small for a double and must read as
  // -0.0, keeping its sign.
  messy.replace(messy.find("[48.5, 2]"), 9, "[-1e-400, 2.50]");
  const std::variant<TollFile, TollFileError> loaded = parse(messy);
  ASSERT_TRUE(std::holds_alternative<TollFile>(loaded)) << description_of(loaded);
  const std::string written = toll_file_to_json(std::get<TollFile>(loaded));
  EXPECT_NE(written.find(R"("polyline": "A/\u001b\"",)"), std::string::npos) << written;
  EXPECT_NE(written.find("\"location\": [\n            -0.0,\n            2.5\n"),
            std::string::npos);
  EXPECT_EQ(written.find("unknown"), std::string::npos);
  const std::variant<TollFile, TollFileError> reloaded = parse(written);
  EXPECT_EQ(records_of(reloaded), records_of(loaded));
  // A failed EXPECT lets the test go on, so this stops it before `std::get` would throw.
  ASSERT_TRUE(std::holds_alternative<TollFile>(reloaded));
  // The text comparison also covers what equal records can hide, such as the sign of -0.0.
  EXPECT_EQ(toll_file_to_json(std::get<TollFile>(reloaded)), written);
}

}  // namespace

TEST(TollFileWriterTest, WritesTheSameTextInPiecesAsWhole) {
  // Texts longer than a piece, and many small values across the pieces' edges.
  TollFile toll_file;
  // Each polyline is one byte longer than the last, which shifts the values after it, and each
  // matrix adds 90,000 prices.
  for (int t = 0; t < 3; ++t) {
    Toll toll;
    toll.toll_id = "toll \"" + std::to_string(t) + "\"";
    toll.polyline = std::string(5'000'000 + static_cast<std::size_t>(t), '~');
    Matrix matrix;
    matrix.matrix_prices.assign(300, std::vector<double>(300, 12.34 + t));
    toll.entry_exit_matrix.push_back(matrix);
    toll_file.tolls.push_back(toll);
  }
  std::string pieces;
  std::size_t count = 0;
  // Each piece is appended within the call, so the test does not depend on the view staying valid
  // afterwards.
  write_toll_file_json(toll_file, [&](std::string_view piece) {
    EXPECT_FALSE(piece.empty());
    pieces += piece;
    ++count;
  });
  EXPECT_GT(count, 3u);
  EXPECT_EQ(pieces, toll_file_to_json(toll_file));
}

TEST(TollFileWriterTest, PartsOfConsecutiveTollsJoinIntoTheWholeText) {
  const std::variant<TollFile, TollFileError> loaded = parse(generate_toll_file(5, false, 4).text);
  ASSERT_TRUE(std::holds_alternative<TollFile>(loaded)) << description_of(loaded);
  const TollFile& toll_file = std::get<TollFile>(loaded);
  const std::string whole = toll_file_to_json(toll_file);
  // Every way of cutting the five tolls in three ranges, one toll at least in each.
  for (std::size_t first = 1; first < 4; ++first) {
    // Ranges are half-open: a cut at 1 and 3 gives tolls 0, then 1 and 2, then 3 and 4. The
    // separators between tolls must appear once, whichever part carries them.
    for (std::size_t second = first + 1; second < 5; ++second) {
      EXPECT_EQ(toll_file_json_part(toll_file, 0, first) +
                    toll_file_json_part(toll_file, first, second) +
                    toll_file_json_part(toll_file, second, 5),
                whole)
          << "cut after tolls " << first << " and " << second;
    }
  }
  // With no tolls, a single empty range has to supply both the opening and the closing of the
  // file.
  EXPECT_EQ(toll_file_json_part(TollFile{}, 0, 0), toll_file_to_json(TollFile{}));
}

TEST(TollFileWriterTest, WritesNumbersOfHundredthsInTheirShortestForm) {
  // Below 10^16 the shortest fixed notation is the layout's, with ".0" after a whole number.
  const auto expected_text = [](double value) {
    char digits[64];
    // 64 characters are ample, as the values tested lie between 0.003 and 10^14.
    const auto end =
        std::to_chars(std::begin(digits), std::end(digits), value, std::chars_format::fixed).ptr;
    std::string text(digits, end);
    if (text.find('.') == std::string::npos) {
      text += ".0";
    }
    return text;
  };
  std::vector<double> values;
  for (std::uint64_t k = 1; k < 300'000; ++k) {
    // Dividing two exact numbers gives the double nearest to the hundredth, the same one as its
    // literal: 7 / 100.0 is 0.07. Multiplying by 0.01 could miss it.
    values.push_back(static_cast<double>(k) / 100.0);
  }
  // Several of these lie close to a hundredth without being one: 0.1 + 0.2 must keep all its
  // digits and not turn into 0.3.
  for (const double value : {0.1 + 0.2, 1e13 + 0.01, 99999999999999.99, 1e-2 / 3, 655.35,
                             123456789012.34, 0.07, 2.675, 1.005}) {
    values.push_back(value);
  }
  Matrix matrix;
  matrix.matrix_prices.push_back(values);
  TollFile toll_file;
  toll_file.tolls.emplace_back();
  toll_file.tolls.back().entry_exit_matrix.push_back(matrix);
  const std::string json = toll_file_to_json(toll_file);
  std::size_t at = json.find("\"matrix_prices\"");
  for (const double value : values) {
    // Moves to the next line and skips indentation, and before the first price also the row's
    // opening bracket. Going on from the last `end` reads the long text just once.
    const std::size_t start = json.find_first_not_of(" \n[", json.find('\n', at));
    const std::size_t end = json.find_first_of(",\n", start);
    ASSERT_EQ(json.substr(start, end - start), expected_text(value)) << "value " << value;
    at = end;
  }
}
