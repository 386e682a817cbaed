#include "io/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

TEST(IsValidUtf8Test, AcceptsWellFormedTextOnlyAndSaysWhereItStops) {
  struct Case {
    std::string_view text;
    std::size_t valid_length;  // the whole length when the text is valid
  };
  const Case cases[] = {
      {"", 0},
      {"plain ASCII text longer than eight bytes", 40},
      {"Saint-Étienne – Ærø 東京 😀", 36},
      {"\xC3", 0},                    // cut short
      {"ab\xC0\xAF", 2},              // overlong slash
      {"\xE0\x80\xAF", 0},            // overlong, three bytes
      {"é\xED\xA0\x80", 2},           // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", 0},        // beyond U+10FFFF
      {"\xF4\x8F\xBF\xBF", 4},        // U+10FFFF
      {"abcdefgh\x80", 8},            // stray continuation byte after the fast path
      {"abcdefghijklmnop\xFFq", 16},  // after two runs of the fast path
      {"\xFF", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid_utf8_length(c.text), c.valid_length) << "text: " << c.text;
    EXPECT_EQ(is_valid_utf8(c.text), c.valid_length == c.text.size()) << "text: " << c.text;
  }
}

TEST(SplitFieldsTest, KeepsEveryFieldAsItStands) {
  struct Case {
    std::string_view text;
    char separator;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"", '\t', {""}},
      {"one", '\t', {"one"}},
      {"a\tb", '\t', {"a", "b"}},
      {"a\t\tb", '\t', {"a", "", "b"}},
      {"\ta\t", '\t', {"", "a", ""}},
      {" a , \"b,c\" ", ',', {" a ", " \"b", "c\" "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_fields(c.text, c.separator), c.fields) << "text: " << c.text;
    std::vector<std::string_view> views;
    split_field_views(c.text, c.separator, views);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.fields) << "text: " << c.text;
  }
}

TEST(TrimWhiteSpaceTest, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085x\u3000", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      {"é\u00A0", "é"},
      {"\xC2\xA0\xC2", "\xC2"},  // not white space once cut: left alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << "text: " << c.text;
  }
}
