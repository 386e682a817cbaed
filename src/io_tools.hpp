#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

// The defined ways in which the program ends.
enum class ExitStatus : int { Success = 0, Usage = 64, DataError = 65, Fatal = 101 };

// Flushes standard output and ends the process with `status`.
[[noreturn]] void exit_program(ExitStatus status);

// Ends the run on an error that nothing can step over: flushes standard output, writes
// "trel-toll-tool: " and the formatted problem as one line to standard error, exits with 101.
[[noreturn]] void vfatal(fmt::string_view format, fmt::format_args args);
template <typename... T>
[[noreturn]] void fatal(fmt::format_string<T...> format, T&&... args) {
  vfatal(format, fmt::make_format_args(args...));
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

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

// Cuts `text` at every `separator` into fields, exactly as they stand: no trimming, no quoting.
// There is always one field more than there are separators.
[[nodiscard]] std::vector<std::string> split_fields(std::string_view text, char separator);

// Like `split_fields`, into `fields` (cleared first) as views into `text`, for callers that
// cut many lines and keep none of them.
void split_field_views(std::string_view text, char separator,
                       std::vector<std::string_view>& fields);

// `text` without the Unicode White_Space characters at its start and end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// A file that replaces `path` (in the working directory) in one piece once it is complete: it
// is written to a new temporary file beside `path` and renamed over it by `commit`. Until then,
// and whenever a step fails, an earlier file at `path` is left as it was; a temporary file that
// is not committed is removed.
class ReplacementFile {
 public:
  // Creates the temporary file, or returns why it cannot be created.
  [[nodiscard]] static std::variant<ReplacementFile, std::string> create(const std::string& path);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Appends `content`. After a failure, further content is dropped and `commit` fails.
  void write(std::string_view content);
  // Puts the content on disk, closes the file and renames it over `path`. On failure the
  // temporary file is removed and the reason comes back.
  [[nodiscard]] std::optional<std::string> commit();

 private:
  ReplacementFile(std::string path, std::string temporary, int fd);
  std::optional<std::string> fail(int error);

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;  // the first failed write's errno
};

// A tab-separated file: one row of fields per line, in file order.
using Table = std::vector<std::vector<std::string>>;

// The failure to open a table's file.
struct TableError {
  std::string message;  // always "Error reading file"
};

// Reads the tab-separated file at `path`: each line trimmed of white space at both ends, then
// cut at every TAB. A file that cannot be opened gives the error "Error reading file"; a line
// that cannot be read, or is not UTF-8, is fatal.
[[nodiscard]] std::variant<Table, TableError> read_tsv(std::string path);
