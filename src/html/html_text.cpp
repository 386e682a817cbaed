/*
 * Turns input text and prices into text the page can hold. Escaping goes byte by byte through one
 * appending function, and the functions that return a string fill a buffer of their own and hand
 * over its contents.
 */
#include "html/html_text.hpp"

namespace {

// What `c` is written as, or an empty text when it stands as it is.
std::string_view replacement(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    case '\t':
    case '\n':
      return {};
    default:
      break;
  }
  // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass as
  // below 0x20; the cast keeps them as they are.
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    return "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
  }
  return {};
}

}  // namespace

void append_html_text(TextBuffer& out, std::string_view text) {
  // First byte not yet written: "a<b" puts "a", then "&lt;", then "b" after the loop.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view written = replacement(text[i]);
    if (!written.empty()) {
      out.put(text.substr(start, i - start));
      out.put(written);
      start = i + 1;
    }
  }
  out.put(text.substr(start));
}

std::string html_text(std::string_view text) {
  TextBuffer out(text.size());
  append_html_text(out, text);
  return out.take();
}

std::string isolated(std::string_view name) {
  TextBuffer out(name.size() + 11);
  out.put("<bdi>");
  append_html_text(out, name);
  out.put("</bdi>");
  return out.take();
}

void append_isolated_text(TextBuffer& out, std::string_view name) {
  out.put("\u2068");  // FIRST STRONG ISOLATE
  append_html_text(out, name);
  out.put("\u2069");  // POP DIRECTIONAL ISOLATE
}

void append_price_text(TextBuffer& out, std::uint16_t hundredths) {
  out.format("{}.{:02}", hundredths / 100, hundredths % 100);
}

std::string price_text(std::uint16_t hundredths) {
  // The largest value, 65535, gives "655.35", six characters.
  TextBuffer out(std::size_t{8});
  append_price_text(out, hundredths);
  return out.take();
}
