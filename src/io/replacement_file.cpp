#include "io/replacement_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// How much is written before its writeback is started.
constexpr std::size_t writeback_size = std::size_t{8} << 20;

}  // namespace

ReplacementFile::ReplacementFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      written_(other.written_),
      started_(other.started_) {}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

std::variant<ReplacementFile, std::string> ReplacementFile::create(const std::string& path) {
  // A name of our own, created exclusively, so that no other file is ever overwritten; the
  // mode lets the umask decide, as for any new file.
  // In the directory of `path`, so that the rename never crosses file systems.
  const std::size_t name_start = path.rfind('/') + 1;  // 0 without a slash
  const std::string prefix = path.substr(0, name_start) + "." + path.substr(name_start) + ".tmp-" +
                             std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    std::string temporary = prefix + std::to_string(attempt);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return ReplacementFile(path, std::move(temporary), fd);
    }
    if (errno != EEXIST || attempt == 100) {
      return std::string(std::strerror(errno));
    }
  }
}

void ReplacementFile::write(std::string_view content) {
  while (error_ == 0 && !content.empty()) {
    const ssize_t count = ::write(fd_, content.data(), content.size());
    if (count < 0) {
      if (errno != EINTR) {
        error_ = errno;
      }
      continue;
    }
    content.remove_prefix(static_cast<std::size_t>(count));
    written_ += static_cast<std::size_t>(count);
  }
  // Start putting what is written on disk while the rest is produced, so that the sync before
  // the rename waits only for the last part. Only a hint: a failure here shows at the sync.
  if (written_ - started_ >= writeback_size) {
    (void)::sync_file_range(fd_, static_cast<off_t>(started_),
                            static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
}

std::optional<std::string> ReplacementFile::fail(int error) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  ::unlink(temporary_.c_str());
  return std::string(std::strerror(error));
}

std::optional<std::string> ReplacementFile::commit() {
  if (error_ != 0) {
    return fail(error_);
  }
  // On disk before the rename, so that a crash never leaves a truncated file under `path`.
  if (::fsync(fd_) != 0) {
    return fail(errno);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    return fail(errno);
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    return fail(errno);
  }
  return std::nullopt;
}
