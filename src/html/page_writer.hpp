#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "html/html_text.hpp"
#include "io/replacement_file.hpp"
#include "io/text_buffer.hpp"

// Writes a page to its replacement file in pieces, so that memory holds one piece only, or keeps
// a part of a page in memory.
class PageWriter {
 public:
  // Writes to `file`; without one, everything stays in `written`.
  explicit PageWriter(ReplacementFile* file)
      : file_(file),
        text_(file == nullptr ? TextBuffer(piece_size)
                              : TextBuffer(piece_size, [file](std::string_view piece) {
                                  file->write(piece);
                                })) {}

  // Markup from a format of the page's template and its values, already HTML.
  template <typename... T>
  void format(fmt::format_string<T...> format, T&&... args) {
    text_.format(format, std::forward<T>(args)...);
  }
  void markup(std::string_view markup) { text_.put(markup); }
  // A name from input, escaped, its direction isolated: for a text that takes no markup.
  void isolated_text(std::string_view name) { append_isolated_text(text_, name); }
  // Hands what is written so far to the file, if there is one.
  void flush() {
    if (file_ != nullptr) {
      text_.finish();
    }
  }
  // What is written and not yet handed to a file: all of it without one.
  [[nodiscard]] std::string_view written() const { return text_.view(); }

 private:
  static constexpr std::size_t piece_size = 64 * 1024;

  ReplacementFile* file_;
  TextBuffer text_;
};
