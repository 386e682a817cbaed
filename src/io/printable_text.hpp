#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

// A text from input (a name, a line of a file) as the program prints it: every control
// character (U+0000 to U+001F but tab, U+007F, U+0080 to U+009F) is written as an escape, so
// that it can neither end the printed line nor steer the terminal. Line feed and carriage return
// become "\n" and "\r", the other C0 characters and DEL "\x" and two lower-case hexadecimal
// digits ("\x1b"), the C1 characters "\u" and four ("\u009b"). Everything else stays as it is.
struct Printable {
  std::string_view text;
};

// `text`, to be formatted as `Printable` says.
[[nodiscard]] inline Printable printable(std::string_view text) { return Printable{text}; }

// Whether `text` holds a character that `Printable` writes as an escape.
[[nodiscard]] bool has_control_character(std::string_view text);

// `text` as `Printable` writes it.
[[nodiscard]] std::string printable_text(std::string_view text);

// Appends `text` to `out` as `Printable` writes it.
void append_printable(fmt::memory_buffer& out, std::string_view text);

template <>
struct fmt::formatter<Printable> : fmt::formatter<std::string_view> {
  auto format(const Printable& printable, fmt::format_context& ctx) const {
    if (!has_control_character(printable.text)) {
      return fmt::formatter<std::string_view>::format(printable.text, ctx);
    }
    return fmt::formatter<std::string_view>::format(printable_text(printable.text), ctx);
  }
};
