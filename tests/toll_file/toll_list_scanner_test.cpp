/*
 * Checks the scanner that finds where each toll stands in a toll file's text without parsing the
 * tolls. `next` yields the offsets of one toll after another until the list ends or the text
 * leaves the expected layout; `complete` then tells which of the two happened. Most tests go
 * through `scan`, which collects both answers, while `closing_bracket`, the search for the end of
 * a nested value, is also tested directly.
 */
#include "toll_file/toll_list_scanner.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toll_file/toll_file_test_support.hpp"

namespace {

struct Scan {
  std::vector<std::string> tolls;
  bool complete = false;
  bool operator==(const Scan&) const = default;
};

// The angle brackets show where each toll starts and ends, so a range off by one byte stands out
// in a failure message.
void PrintTo(const Scan& scan, std::ostream* out) {
  for (const std::string& toll : scan.tolls) {
    *out << "<" << toll << "> ";
  }
  *out << (scan.complete ? "complete" : "stopped");
}

Scan scan(std::string_view text) {
  TollListScanner scanner(text);
  Scan result;
  while (const std::optional<TollText> toll = scanner.next()) {
    result.tolls.emplace_back(text.substr(toll->begin, toll->end - toll->begin));
  }
  // Asked only after `next` has run dry, since the text behind the last toll counts too. A further
  // `next` must still find nothing.
  result.complete = scanner.complete();
  EXPECT_FALSE(scanner.next().has_value()) << text;
  return result;
}

TEST(TollListScannerTest, FindsTheTollsOfThePlainLayout) {
  struct Case {
    std::string_view text;
    Scan expected;
  };
  const Case cases[] = {
      {R"({"tolls": []})", {{}, true}},
      {" \r\n\t{ \"tolls\"\n:\t[ \n] }\n ", {{}, true}},
      {"[[]]", {{}, true}},
      {R"({"tolls":[{},[]]})", {{"{}", "[]"}, true}},
      {R"({"tolls": [ {"a": "]}"} ,{"b": ["\"]", "\\"]}, ["x", {"y": [[]]}] ]})",
       {{R"({"a": "]}"})", R"({"b": ["\"]", "\\"]})", R"(["x", {"y": [[]]}])"}, true}},
      {R"([ [{"p": "\\\"}{"}] ] )", {{R"({"p": "\\\"}{"})"}, true}},
      // Only the layout around the tolls is checked, not what they hold.
      {R"({"tolls": [[1 2 3}, {"a" 1]]})", {{"[1 2 3}", R"({"a" 1])"}, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan(c.text), c.expected) << c.text;
  }
}

TEST(TollListScannerTest, StopsWhereTheTextLeavesThePlainLayout) {
  struct Case {
    std::string_view text;
    std::vector<std::string> tolls;  // found before the scan stops
  };
  const Case cases[] = {
      {"", {}},
      {"\xEF\xBB\xBF{\"tolls\": []}", {}},
      {R"({"tolls": [], "x": 1})", {}},
      {R"({"x": 1, "tolls": []})", {}},
      {R"({"tolls": [{}], "tolls": [{}]})", {"{}"}},
      {R"({"tol\u006cs": []})", {}},
      {R"({"tolls": {}})", {}},
      {R"({"tolls": [{}, null]})", {"{}"}},
      {R"({"tolls": [1]})", {}},
      {R"({"tolls": [{}, ]})", {"{}"}},
      {R"({"tolls": [,{}]})", {}},
      {R"({"tolls": [{} {}]})", {"{}"}},
      {R"({"tolls": [{}];})", {"{}"}},
      {R"({"tolls": [{}]} x)", {"{}"}},
      {R"({"tolls": [{}]}})", {"{}"}},
      {R"({"tolls": [{}]])", {"{}"}},
      {R"([[{}], 1])", {"{}"}},
      {"{\"tolls\": [{}]\f}", {"{}"}},
      {"{\"tolls\":\xC2\xA0[]}", {}},
      {R"({"tolls": [{"a": 1}, {"b": "]}]}]}]})", {R"({"a": 1})"}},
      {R"({"tolls": [{"a": 1)", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan(c.text), (Scan{c.tolls, false})) << c.text;
  }
}

TEST(TollListScannerTest, FollowsStringsAndEscapesAcrossBlocks) {
  // Each text closes at its last byte only; padded by every amount, its escapes and quotes
  // fall at every place of the scan's blocks of 64 bytes.
  const std::string_view endings[] = {
      R"(\\"}])",     R"(\"}]\\"}])",  R"(\\\\\\"}])",
      R"(\\\"}]"}])", R"(\\\\\"}"}])", R"(", "x": "\\", "y": "}]"}])",
  };
  for (const std::string_view ending : endings) {
    for (std::size_t pad = 0; pad < 140; ++pad) {
      // The opening takes 8 bytes, so a padding of 55 puts the ending's first backslash at offset
      // 63 and the next byte in a new block. The padding brackets stand inside the string and
      // would spoil the depth if counted.
      const std::string text = R"([{"s": ")" + std::string(pad, '[') + std::string(ending);
      EXPECT_EQ(closing_bracket(text, 0), text.size() - 1) << text;
      EXPECT_EQ(closing_bracket(text.substr(0, text.size() - 1), 0), std::nullopt) << text;
    }
  }
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(closing_bracket(deep, 0), 399u);
  // The bracket at offset i closes at 399 - i, so a search may also start in the middle: 150 gives
  // 249.
  EXPECT_EQ(closing_bracket(deep, 150), 249u);
}

TEST(TollListScannerTest, FindsEveryTollOfGeneratedFiles) {
  // The generator records the offsets while the scanner has to find them, in both forms of the
  // root.
  for (const bool array_root : {false, true}) {
    const GeneratedTollFile generated = generate_toll_file(300, array_root, 7);
    TollListScanner scanner(generated.text);
    std::vector<std::size_t> begins;
    std::vector<std::size_t> ends;
    while (const std::optional<TollText> toll = scanner.next()) {
      begins.push_back(toll->begin);
      ends.push_back(toll->end);
    }
    EXPECT_TRUE(scanner.complete());
    EXPECT_EQ(begins, generated.toll_begins);
    EXPECT_EQ(ends, generated.toll_ends);
  }
}

}  // namespace
