#include "io/line_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "io/utf8_text.hpp"

namespace {

constexpr std::size_t read_buffer_size = 8192;
constexpr std::string_view invalid_utf8_message = "stream did not contain valid UTF-8";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The reasons of our own for a file that is not read.
class OpenErrorCategory final : public std::error_category {
 public:
  enum Code : int { NotRegularFile = 1 };
  [[nodiscard]] const char* name() const noexcept override { return "line reader"; }
  [[nodiscard]] std::string message(int) const override { return "not a regular file"; }
};

std::error_code not_regular_file() {
  static const OpenErrorCategory category;
  return {OpenErrorCategory::NotRegularFile, category};
}

// "64 MiB", or the number of bytes for a limit that is no whole number of MiB.
std::string size_text(std::size_t bytes) {
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  if (bytes % mebibyte == 0) {
    return std::to_string(bytes / mebibyte) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

}  // namespace

LineReader::LineReader(int fd, std::size_t limit)
    : fd_(fd), limit_(limit), buffer_(read_buffer_size) {}

LineReader::LineReader(std::string_view text, std::size_t limit)
    : text_(text), limit_(limit), buffer_(read_buffer_size) {}

LineReader::LineReader(LineReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      text_(other.text_),
      limit_(other.limit_),
      buffer_(std::move(other.buffer_)),
      start_(other.start_),
      end_(other.end_),
      pending_(std::move(other.pending_)),
      at_end_(other.at_end_),
      line_number_(other.line_number_) {}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    text_ = other.text_;
    limit_ = other.limit_;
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

bool LineReader::fill() {
  if (fd_ < 0) {
    // A text goes through the buffer as a file's content would, edges and all.
    end_ = std::min(text_.size(), buffer_.size());
    // An empty text may have no data at all, which memcpy must not be given.
    if (end_ > 0) {
      std::memcpy(buffer_.data(), text_.data(), end_);
    }
    text_.remove_prefix(end_);
    start_ = 0;
    return true;
  }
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

std::optional<LineItem> LineReader::finish_line(std::string_view line) {
  ++line_number_;
  const bool ended = !line.empty() && line.back() == '\n';
  if (ended) {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
  }
  if (line_number_ == 1 && line.starts_with(byte_order_mark)) {
    line.remove_prefix(byte_order_mark.size());
    // A file of nothing but the mark holds no line.
    if (line.empty() && !ended) {
      line_number_ = 0;
      return std::nullopt;
    }
  }
  if (line.size() > limit_) {
    return too_long();
  }
  if (!is_valid_utf8(line)) {
    return LineItem{LineReadError{std::string(invalid_utf8_message)}};
  }
  return LineItem{line};
}

std::optional<LineItem> LineReader::too_long() {
  at_end_ = true;
  pending_.clear();
  pending_.shrink_to_fit();
  return LineItem{LineReadError{.message = "the line is longer than " + size_text(limit_),
                                .ends_sequence = true}};
}

std::optional<LineItem> LineReader::next() {
  if (at_end_) {
    return std::nullopt;
  }
  pending_.clear();
  bool use_pending = false;
  for (;;) {
    if (start_ == end_) {
      if (!fill()) {
        at_end_ = true;
        ++line_number_;
        return LineItem{LineReadError{.message = std::strerror(errno), .ends_sequence = true}};
      }
      if (end_ == 0) {
        at_end_ = true;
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
      const std::size_t length = static_cast<std::size_t>(newline - begin) + 1;
      start_ += length;
      if (!use_pending) {
        return finish_line(std::string_view(begin, length));
      }
      pending_.append(begin, length);
      return finish_line(pending_);
    }
    pending_.append(begin, available);
    use_pending = true;
    start_ = end_;
    // The line end may still add a CR, and a byte-order mark may yet be dropped.
    if (pending_.size() > limit_ + 1 + (line_number_ == 0 ? byte_order_mark.size() : 0)) {
      ++line_number_;
      return too_long();
    }
  }
}

std::variant<LineReader, std::error_code> read_lines(std::string path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, perhaps forever.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::error_code(errno, std::generic_category());
  }
  struct stat status {};
  std::error_code error;
  if (::fstat(fd, &status) != 0) {
    error = std::error_code(errno, std::generic_category());
  } else if (S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(status.st_mode)) {
    // A device or a FIFO may give endless or no data at all: it is no price list.
    error = not_regular_file();
  } else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = std::error_code(errno, std::generic_category());
  }
  if (error) {
    ::close(fd);
    return error;
  }
  return LineReader(fd, limit);
}

bool is_not_for_reading(const std::error_code& reason) {
  // The line reader's own reasons all say that the file is not a regular one.
  if (reason.category() != std::generic_category()) {
    return true;
  }
  switch (reason.value()) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return true;
    default:
      return false;
  }
}
