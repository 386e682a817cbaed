/*
 * Checks `html_text` on a table of inputs and their exact escaped output.
 */
#include "html/html_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(HtmlTextTest, WritesMarkupCharactersAsReferencesAndLeavesTheRest) {
  struct Case {
    std::string_view text;
    std::string_view html;
  };
  // An existing reference is escaped again, not recognised. The last case needs its length of 11,
  // or the text would end at the null character.
  const Case cases[] = {
      {"", ""},
      {"LYON", "LYON"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"A & B", "A &amp; B"},
      {"&amp;", "&amp;amp;"},
      {"say \"hi\" it's", "say &quot;hi&quot; it&#39;s"},
      {"MONTÉLIMAR → SÛR", "MONTÉLIMAR → SÛR"},
      {"tab\tand\nline", "tab\tand\nline"},
      {std::string_view("nul\0bell\a\r\x7f", 11), "nul\uFFFDbell\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(html_text(c.text), c.html) << "text: " << c.text;
  }
}
