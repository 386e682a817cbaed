#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

// The longest line that is read, without its line end: 64 MiB. Price lists have short lines, and
// a longer one is not a price list (the zero device behind a link, say).
inline constexpr std::size_t line_length_limit = std::size_t{64} << 20;

// A line that could not be read: an operating system failure, bytes that are not UTF-8, or a line
// longer than the limit.
struct LineReadError {
  std::string message;
  bool ends_sequence = false;  // no line comes after it: the read failed or the line is too long
};

// A line that cannot be read, with its number: what ends the reading of a list or a table.
struct LineFailure {
  std::size_t line_number = 0;  // counted from 1
  std::string message;          // as the line reader gives it
};

// One item of a line sequence: the line's text without its line end, or why it could not be
// read. The text stays valid until the next call to `LineReader::next`.
using LineItem = std::variant<std::string_view, LineReadError>;

// The lines of an open file (or of a text), read through an 8192-byte buffer. LF ends a line and
// one CR right before it is dropped, and a UTF-8 byte-order mark at the start of the first line is
// skipped (spreadsheet programs write one). The file is closed when the reader is destroyed.
class LineReader {
 public:
  // Reads the file `fd`, whose lines are at most `limit` bytes long.
  explicit LineReader(int fd, std::size_t limit = line_length_limit);
  // Reads `text` as if it were a file's content, by the same rules; `text` must outlive the
  // reader.
  explicit LineReader(std::string_view text, std::size_t limit = line_length_limit);
  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line, or nothing at the end of the file. After a failed read or a line longer than
  // the limit the sequence ends; after a line that is not UTF-8 it goes on with the next line.
  [[nodiscard]] std::optional<LineItem> next();
  // Number of the line that `next` returned last, counting from 1.
  [[nodiscard]] std::size_t line_number() const { return line_number_; }

 private:
  bool fill();
  std::optional<LineItem> finish_line(std::string_view line);
  std::optional<LineItem> too_long();

  int fd_ = -1;
  std::string_view text_;  // what is left to read of a text given instead of a file
  std::size_t limit_ = line_length_limit;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // first unread byte in `buffer_`
  std::size_t end_ = 0;    // one past the last byte read into `buffer_`
  std::string pending_;    // a line that runs over the end of the buffer
  bool at_end_ = false;
  std::size_t line_number_ = 0;
};

// Opens `path` for reading and returns its lines, at most `limit` bytes long, or why the file
// cannot be opened: the operating system's error, or "not a regular file". Only regular files are
// read: a directory, a FIFO, a device or a socket counts as a file that cannot be opened, and
// the open never waits (for a FIFO's writer, say).
[[nodiscard]] std::variant<LineReader, std::error_code> read_lines(
    std::string path, std::size_t limit = line_length_limit);

// Whether `reason`, why a file (as `read_lines` gives it) or a directory cannot be opened, means
// that it is none to read: no right to read it, gone since it was listed, or not a regular file
// (or directory). A lack of resources (too many open files, no memory, an I/O error) does not.
[[nodiscard]] bool is_not_for_reading(const std::error_code& reason);
