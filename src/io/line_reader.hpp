#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

// A line that could not be read: an operating system failure, or bytes that are not UTF-8.
struct LineReadError {
  std::string message;
};

// One item of a line sequence: the line's text without its line end, or why it could not be
// read. The text stays valid until the next call to `LineReader::next`.
using LineItem = std::variant<std::string_view, LineReadError>;

// The lines of an open file, read through an 8192-byte buffer. LF ends a line and one CR right
// before it is dropped. The file is closed when the reader is destroyed.
class LineReader {
 public:
  explicit LineReader(int fd);
  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  // The next line, or nothing at the end of the file. After a failed read the sequence ends;
  // after a line that is not UTF-8 it goes on with the next line.
  [[nodiscard]] std::optional<LineItem> next();
  // Number of the line that `next` returned last, counting from 1.
  [[nodiscard]] std::size_t line_number() const { return line_number_; }

 private:
  bool fill();
  std::optional<LineItem> finish_line(std::string_view line);

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t start_ = 0;  // first unread byte in `buffer_`
  std::size_t end_ = 0;    // one past the last byte read into `buffer_`
  std::string pending_;    // a line that runs over the end of the buffer
  bool at_end_ = false;
  std::size_t line_number_ = 0;
};

// Opens `path` for reading and returns its lines, or the operating system's error when the
// file cannot be opened (a directory counts as a file that cannot be opened).
[[nodiscard]] std::variant<LineReader, std::error_code> read_lines(std::string path);
