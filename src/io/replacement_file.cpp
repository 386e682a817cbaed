#include "io/replacement_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "io/temporary_names.hpp"

namespace {

// As many symbolic links as the kernel follows in one path before it gives up.
constexpr int max_symbolic_links = 40;

// Attempts at a free temporary name before giving up.
constexpr int max_name_attempts = 100;

// How much is written before its writeback is started.
constexpr std::size_t writeback_size = std::size_t{8} << 20;

std::string reason(int error) { return std::strerror(error); }

// The directory part of `path`, "." when it has none.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with its last part replaced by `name`.
std::string beside(const std::string& path, std::string_view name) {
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
         std::string(name);
}

// The file that `path` leads to through any symbolic links at its end, which need not exist;
// or the errno of the failure (ELOOP for too many links).
std::variant<std::string, int> follow_links(std::string path) {
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) {
        return path;
      }
      return errno;
    }
    if (!S_ISLNK(status.st_mode)) {
      return path;
    }
    if (links == max_symbolic_links) {
      return ELOOP;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
      return errno;
    }
    target.resize(static_cast<std::size_t>(length));
    // A relative link leads from the directory that holds it.
    path = target.starts_with('/') ? target : beside(path, target);
  }
}

// The name of the `attempt`-th temporary file for `target`: hidden, beside it, with the process
// id so that two runs never pick the same name.
std::string temporary_name(const std::string& target, int attempt) {
  const std::size_t slash = target.rfind('/');
  const std::string_view file_name = slash == std::string::npos
                                         ? std::string_view(target)
                                         : std::string_view(target).substr(slash + 1);
  return beside(target, "." + std::string(file_name) + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(attempt));
}

// Gives the new file `fd` the permission bits of the regular file at `target`, when there is one.
int keep_permissions(int fd, const std::string& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;
  }
  return ::fchmod(fd, status.st_mode & 07777) == 0 ? 0 : errno;
}

// Opens a new file without a name in `directory`, or returns -1 with errno set.
int open_unnamed(const std::string& directory) {
  int fd;
  do {
    fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates and notes a temporary file of its own name beside `target`, or returns -1 with errno
// set. The name is created exclusively, so that no other file is ever overwritten.
int open_named(const std::string& target, std::string& name) {
  for (int attempt = 0;; ++attempt) {
    name = temporary_name(target, attempt);
    const SignalsDeferred deferred;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (!note_temporary_name(name)) {
        ::close(fd);
        ::unlink(name.c_str());
        errno = ENAMETOOLONG;
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST || attempt == max_name_attempts) {
      return -1;
    }
  }
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, int fd)
    : target_(std::move(target)), fd_(fd) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      written_(other.written_),
      started_(other.started_) {}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  remove_temporary();
}

std::variant<ReplacementFile, std::string> ReplacementFile::create(const std::string& path,
                                                                   TemporaryFile temporary) {
  auto followed = follow_links(path);
  if (const int* error = std::get_if<int>(&followed)) {
    return reason(*error);
  }
  std::string target = std::move(std::get<std::string>(followed));
  int fd = -1;
  if (temporary == TemporaryFile::Unnamed) {
    fd = open_unnamed(directory_of(target));
    // Older kernels and some file systems cannot make a file without a name.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return reason(errno);
    }
  }
  std::string name;
  if (fd < 0) {
    fd = open_named(target, name);
    if (fd < 0) {
      return reason(errno);
    }
  }
  ReplacementFile file(std::move(target), fd);
  file.temporary_ = std::move(name);
  if (const int error = keep_permissions(fd, file.target_); error != 0) {
    return *file.fail(error);
  }
  return file;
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

void ReplacementFile::remove_temporary() {
  if (temporary_.empty()) {
    return;
  }
  const SignalsDeferred deferred;
  ::unlink(temporary_.c_str());
  forget_temporary_name(temporary_);
  temporary_.clear();
}

std::optional<std::string> ReplacementFile::fail(int error) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  remove_temporary();
  return reason(error);
}

std::optional<std::string> ReplacementFile::link_unnamed() {
  // A file without a name gets one only through a link; rename then puts it in place, as
  // linkat cannot replace a file. Linking through /proc needs no privilege; AT_EMPTY_PATH is
  // for where /proc is not mounted.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0;; ++attempt) {
    std::string name = temporary_name(target_, attempt);
    const SignalsDeferred deferred;
    int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
      linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    if (linked == 0) {
      if (!note_temporary_name(name)) {
        ::unlink(name.c_str());
        return reason(ENAMETOOLONG);
      }
      temporary_ = std::move(name);
      return std::nullopt;
    }
    if (errno != EEXIST || attempt == max_name_attempts) {
      return reason(errno);
    }
  }
}

std::optional<std::string> ReplacementFile::commit() {
  if (error_ != 0) {
    return fail(error_);
  }
  // On disk before the rename, so that a crash never leaves a truncated file under the target.
  if (::fsync(fd_) != 0) {
    return fail(errno);
  }
  if (temporary_.empty()) {
    if (auto error = link_unnamed()) {
      ::close(fd_);
      fd_ = -1;
      return error;
    }
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    return fail(errno);
  }
  const SignalsDeferred deferred;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return fail(errno);
  }
  forget_temporary_name(temporary_);
  temporary_.clear();
  return std::nullopt;
}
