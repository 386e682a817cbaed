#include "io/line_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "io/utf8_text.hpp"

namespace {

constexpr std::size_t read_buffer_size = 8192;
constexpr std::string_view invalid_utf8_message = "stream did not contain valid UTF-8";

}  // namespace

LineReader::LineReader(int fd) : fd_(fd), buffer_(read_buffer_size) {}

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

std::optional<LineItem> LineReader::finish_line(std::string_view line) {
  ++line_number_;
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
  }
  if (!is_valid_utf8(line)) {
    return LineItem{LineReadError{std::string(invalid_utf8_message)}};
  }
  return LineItem{line};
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
        return LineItem{LineReadError{std::strerror(errno)}};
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
  return LineReader(fd);
}
