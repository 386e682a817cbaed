/*
 * Handles the program's input, output and ending: it reads files line by line, replaces files
 * through a temporary, and exits with a status or a diagnostic. `read_lines` opens a file and
 * gives a `LineReader` that owns the descriptor; `read_tsv` takes its lines, trims and cuts them,
 * and ends the program on a line that cannot be read. A `ReplacementFile` goes through `create`,
 * any number of `write` calls and one `commit`; destroyed before the commit, it removes its
 * temporary. In both classes a descriptor of -1 means that nothing is owned.
 */
#include "io_tools.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The size of one read, not a limit on lines: a line that crosses the end of the buffer is
// gathered in `pending_`.
constexpr std::size_t read_buffer_size = 8192;
constexpr std::string_view invalid_utf8_message = "stream did not contain valid UTF-8";

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so callers must pass at least one byte.
  const unsigned char lead = byte(0);
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return continuation(1) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) {
      return 0;
    }
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) {
      return 0;  // overlong form, or a UTF-16 surrogate
    }
    return 3;
  }
  // A lead above 0xF4 would encode a code point beyond U+10FFFF whatever follows, so it falls
  // through to 0.
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) {
      return 0;
    }
    const unsigned char second = byte(1);
    // F0 8F BF BF would be U+FFFF, which fits in three bytes; F4 90 80 80 would be U+110000.
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
      return 0;  // overlong form, or beyond U+10FFFF
    }
    return 4;
  }
  return 0;
}

// The code point of the UTF-8 sequence of `length` bytes at the start of `text`.
char32_t decode_utf8(std::string_view text, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(text[i]) & 0xFF; };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      // For C2 A0 this is (0x02 << 6) | 0x20 = 0xA0, the no-break space.
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
}

// The 25 code points of the Unicode White_Space property.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range stops before U+200B, the zero width space, which lacks the White_Space property.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the white-space character that ends `text`, or 0. `text` is valid UTF-8.
std::size_t trailing_white_space_length(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
         text.size() - start < 3) {
    --start;
  }
  if (start == 0) {
    return 0;
  }
  --start;
  const std::size_t length = text.size() - start;
  // The bytes stepped over must be exactly one whole sequence; a mismatch counts as no white
  // space, which ends the trimming.
  if (utf8_sequence_length(text.substr(start)) != length) {
    return 0;
  }
  return is_white_space(decode_utf8(text.substr(start), length)) ? length : 0;
}

}  // namespace

void exit_program(ExitStatus status) {
  // A report that could not be written in full (a full disk, say) must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    constexpr std::string_view message = "trel-toll-tool: standard output: write error\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    // `_Exit` skips the exit handlers and the further flushing of streams that `std::exit` would
    // do.
    std::_Exit(static_cast<int>(ExitStatus::Fatal));
  }
  std::exit(static_cast<int>(status));
}

void vfatal(fmt::string_view format, fmt::format_args args) {
  // What was already reported stays, and comes before the diagnostic.
  std::fflush(stdout);
  std::string line = "trel-toll-tool: ";
  try {
    // The message is formatted in full before it is appended, so when formatting throws, `line`
    // still holds just the prefix and the fallback text follows it.
    line += fmt::vformat(format, args);
  } catch (...) {
    line += "(the diagnostic could not be formatted)";
  }
  line += '\n';
  // fwrite cannot throw, unlike fmt::print.
  std::fwrite(line.data(), 1, line.size(), stderr);
  // `std::exit` does not unwind the stack: destructors of locals in the calling functions do not
  // run.
  std::exit(static_cast<int>(ExitStatus::Fatal));
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Skip runs of ASCII eight bytes at a time: most text here is ASCII.
    while (i + 8 <= text.size()) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + i, 8);
      if ((chunk & 0x8080808080808080ULL) != 0) {
        break;
      }
      i += 8;
    }
    // `utf8_sequence_length` must not be given the empty rest that a text of whole ASCII chunks
    // leaves.
    if (i >= text.size()) {
      break;
    }
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

LineReader::LineReader(int fd) : fd_(fd), buffer_(read_buffer_size) {}

// Taking the descriptor and leaving -1 behind makes sure that only one of the two readers closes
// it.
LineReader::LineReader(LineReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      start_(other.start_),
      end_(other.end_),
      pending_(std::move(other.pending_)),
      at_end_(other.at_end_),
      line_number_(other.line_number_) {}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this != &other) {
    // The file this reader held is closed before its descriptor is overwritten, or it would stay
    // open.
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    start_ = other.start_;
    end_ = other.end_;
    pending_ = std::move(other.pending_);
    at_end_ = other.at_end_;
    line_number_ = other.line_number_;
  }
  return *this;
}

LineReader::~LineReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// Refills the whole buffer, so it may be called only once every byte in it is used. True with
// `end_` at 0 means the end of the input; false leaves the reason in `errno`. A read interrupted
// by a signal is tried again.
bool LineReader::fill() {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
    if (count >= 0) {
      start_ = 0;
      end_ = static_cast<std::size_t>(count);
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// Counts the line, strips its end and checks its encoding. The view returned points into `buffer_`
// or `pending_`, so it holds only until the next call of `next`.
std::optional<LineItem> LineReader::finish_line(std::string_view line) {
  ++line_number_;
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    // A "\r" goes only together with a "\n" after it: "ab\r\n" gives "ab", but a last line "ab\r"
    // without a line end keeps it.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
  }
  if (!is_valid_utf8(line)) {
    // `at_end_` stays unset, so after this error a caller can go on to the next line.
    return LineItem{LineReadError{std::string(invalid_utf8_message)}};
  }
  return LineItem{line};
}

// Gives the next line, an error, or nothing at the end. A file "abc\ndef" gives "abc" straight
// from the buffer; "def" has no newline, so it moves to `pending_` and comes out when the next
// read returns 0 bytes.
std::optional<LineItem> LineReader::next() {
  if (at_end_) {
    return std::nullopt;
  }
  pending_.clear();
  bool use_pending = false;
  for (;;) {
    if (start_ == end_) {
      if (!fill()) {
        // A failed read is final: it is reported once, under the number of the line being read,
        // and any part of that line already gathered is dropped.
        at_end_ = true;
        ++line_number_;
        return LineItem{LineReadError{std::strerror(errno)}};
      }
      if (end_ == 0) {
        at_end_ = true;
        // Nothing gathered means that the file was empty or ended with a newline, so no extra
        // empty line is given.
        if (!use_pending) {
          return std::nullopt;
        }
        return finish_line(pending_);
      }
    }
    const char* begin = buffer_.data() + start_;
    const std::size_t available = end_ - start_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
    if (newline != nullptr) {
      // The length includes the newline, which `finish_line` needs to see in order to strip a "\r"
      // before it.
      const std::size_t length = static_cast<std::size_t>(newline - begin) + 1;
      start_ += length;
      // A line that lies whole in the buffer is returned without a copy.
      if (!use_pending) {
        return finish_line(std::string_view(begin, length));
      }
      pending_.append(begin, length);
      return finish_line(pending_);
    }
    // No newline in what is left: it is saved before `fill` overwrites the buffer, and marking the
    // buffer as used makes the loop read on.
    pending_.append(begin, available);
    use_pending = true;
    start_ = end_;
  }
}

std::variant<LineReader, std::error_code> read_lines(std::string path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::error_code(errno, std::generic_category());
  }
  // A directory opens on Linux but cannot be read as a file: treat it as not openable.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    return std::make_error_code(std::errc::is_a_directory);
  }
  // From here the reader owns the descriptor and closes it.
  return LineReader(fd);
}

std::vector<std::string> split_fields(std::string_view text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      // `start` may equal the size after a trailing separator; `substr` allows that and gives an
      // empty field.
      fields.emplace_back(text.substr(start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void split_field_views(std::string_view text, char separator,
                       std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string_view trim_white_space(std::string_view text) {
  for (;;) {
    if (text.empty()) {
      return text;
    }
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0 || !is_white_space(decode_utf8(text, length))) {
      break;
    }
    text.remove_prefix(length);
  }
  for (;;) {
    // Each round removes one character from the end, so a mix of one-byte and longer white space
    // goes as well.
    const std::size_t length = trailing_white_space_length(text);
    if (length == 0) {
      return text;
    }
    text.remove_suffix(length);
  }
}

ReplacementFile::ReplacementFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_) {}

ReplacementFile::~ReplacementFile() {
  // A descriptor still open means that the file was neither committed nor failed, so the
  // unfinished temporary is removed. After a move the source holds -1 and leaves the file alone.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

std::variant<ReplacementFile, std::string> ReplacementFile::create(const std::string& path) {
  // A name of our own, created exclusively, so that no other file is ever overwritten; the
  // mode lets the umask decide, as for any new file.
  for (int attempt = 0;; ++attempt) {
    std::string temporary =
        "." + path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return ReplacementFile(path, std::move(temporary), fd);
    }
    // Only a name already taken is worth another number. Any other error, or a taken name at
    // attempt 100, ends the search with the system's message.
    if (errno != EEXIST || attempt == 100) {
      return std::string(std::strerror(errno));
    }
  }
}

// The first error is kept in `error_` and turns later writes into no-ops, so callers can write
// without checking and learn of it from `commit`.
void ReplacementFile::write(std::string_view content) {
  while (error_ == 0 && !content.empty()) {
    const ssize_t count = ::write(fd_, content.data(), content.size());
    if (count < 0) {
      if (errno != EINTR) {
        error_ = errno;
      }
      continue;
    }
    // The system may take fewer bytes than asked; the loop goes on with the rest.
    content.remove_prefix(static_cast<std::size_t>(count));
  }
}

// Takes the error as a value because `close` and `unlink` may change `errno` before its text is
// made.
std::optional<std::string> ReplacementFile::fail(int error) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ::unlink(temporary_.c_str());
  return std::string(std::strerror(error));
}

// Puts the finished file in place of `path` and returns nothing, or removes the temporary and
// returns the reason. A failure in any step before the rename leaves the file at `path` as it was.
std::optional<std::string> ReplacementFile::commit() {
  if (error_ != 0) {
    return fail(error_);
  }
  // On disk before the rename, so that a crash never leaves a truncated file under `path`.
  if (::fsync(fd_) != 0) {
    return fail(errno);
  }
  const int closed = ::close(fd_);
  // Set before the result is looked at, so that neither `fail` nor the destructor closes the same
  // number again.
  fd_ = -1;
  if (closed != 0) {
    return fail(errno);
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    return fail(errno);
  }
  return std::nullopt;
}

std::variant<Table, TableError> read_tsv(std::string path) {
  auto opened = read_lines(path);
  if (std::holds_alternative<std::error_code>(opened)) {
    return TableError{"Error reading file"};
  }
  LineReader& lines = std::get<LineReader>(opened);
  Table table;
  while (auto item = lines.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      // Does not return, so `std::get` below always finds a line.
      fatal("{}:{}: {}", path, lines.line_number(), error->message);
    }
    // The line is a view that the next call of `next` invalidates, so the fields are stored as
    // strings of their own. Trimming comes first and takes tabs at both ends with it: "a\t\tb\t"
    // gives "a", "" and "b".
    table.push_back(split_fields(trim_white_space(std::get<std::string_view>(*item)), '\t'));
  }
  return table;
}
