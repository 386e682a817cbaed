#include "io/terminal_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

// Set while a line is shown; read by any thread that writes a diagnostic.
std::atomic<bool> line_shown = false;

// "\r" back to the start of the line, then ESC [ K: erase to its end.
constexpr std::string_view erase_sequence = "\r\x1b[K";

void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(STDERR_FILENO, text.data(), text.size());
    if (count < 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
}

// The terminal's width in columns, 80 when it does not say.
std::size_t terminal_width() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

}  // namespace

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void show_terminal_line(std::string_view text) {
  // The last column is left free: a line that fills it wraps on some terminals, and the erase
  // would then leave its first part standing.
  const std::size_t width = terminal_width() - 1;
  if (text.size() > width) {
    text = text.substr(0, width);
  }
  std::string line(erase_sequence);
  line += text;
  write_all(line);
  line_shown.store(true, std::memory_order_relaxed);
}

void erase_terminal_line() {
  if (line_shown.exchange(false, std::memory_order_relaxed)) {
    write_all(erase_sequence);
  }
}

void erase_terminal_line_before(std::FILE* stream) {
  if (!line_shown.load(std::memory_order_relaxed)) {
    return;
  }
  static const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  if (stream == stderr || (stream == stdout && output_is_terminal)) {
    // What the stream holds goes out after the erase, not before it.
    erase_terminal_line();
  }
}
