#include "io/printable_text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(PrintableTextTest, WritesEveryControlCharacterAsAnEscapeAndNothingElse) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string printed;
  };
  const Case cases[] = {
      {"", ""},
      {"SAINT ÉTIENNE", "SAINT ÉTIENNE"},
      {"A\tB", "A\tB"},  // a tab stays: the lines of price files hold them
      {"A\nSuggested alias lines:\nLYON,VIENNE\n", "A\\nSuggested alias lines:\\nLYON,VIENNE\\n"},
      {"A\r\nB", "A\\r\\nB"},
      {"\x1b[31mRED", "\\x1b[31mRED"},
      {"NUL\0END"s, "NUL\\x00END"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      // C1 characters, two bytes each in UTF-8, and the characters beside them, which stay.
      {"\xC2\x80\xC2\x9B\xC2\x9F", "\\u0080\\u009b\\u009f"},
      {"\xC2\xA0NBSP \xC2\xBF", "\xC2\xA0NBSP \xC2\xBF"},
      {"NEL\xC2\x85", "NEL\\u0085"},
      // A right-to-left override is no control character: the HTML view isolates it.
      {"\xE2\x80\xAEOVERRIDE", "\xE2\x80\xAEOVERRIDE"},
      // Past the first eight bytes, and across them.
      {"ABCDEFGHIJKLMNOP\x1b", "ABCDEFGHIJKLMNOP\\x1b"},
      {"ABCDEFG\xC2\x9bXYZ", "ABCDEFG\\u009bXYZ"},
      {"ABCDEFGHÉÉÉÉÉÉ\x7f", "ABCDEFGHÉÉÉÉÉÉ\\x7f"},
      {"ABCDEFGHÉÉÉÉÉÉ", "ABCDEFGHÉÉÉÉÉÉ"},
      // A backslash is written as it is.
      {"A\\nB", "A\\nB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable_text(c.text), c.printed) << "text: " << c.printed;
    EXPECT_EQ(fmt::format("<{}>", printable(c.text)), "<" + c.printed + ">") << c.printed;
    EXPECT_EQ(has_control_character(c.text), c.text != c.printed) << c.printed;
  }
}
