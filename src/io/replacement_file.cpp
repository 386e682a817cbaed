#include "io/replacement_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "io/temporary_names.hpp"

namespace {

// As many symbolic links as the kernel follows in one path before it gives up.
constexpr int max_symbolic_links = 40;

// Attempts at a free temporary name before giving up.
constexpr int max_name_attempts = 100;

// How much is written before its writeback is started.
constexpr std::size_t writeback_size = std::size_t{8} << 20;

// How many bytes of the target's name a temporary name keeps, so that it stays far below the
// longest name a directory takes (255 bytes) whatever the target's name.
constexpr std::size_t kept_name_bytes = 32;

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

}  // namespace

std::optional<int> named_descriptor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, int>, 4> standard = {
      {{"-", 1}, {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}}};
  for (const auto& [name, descriptor] : standard) {
    if (path == name) {
      return descriptor;
    }
  }
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view directory :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"), std::string_view(own)}) {
    if (!path.starts_with(directory)) {
      continue;
    }
    const std::string_view digits = path.substr(directory.size());
    int descriptor = -1;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
      return descriptor;
    }
  }
  return std::nullopt;
}

namespace {

// Where an output goes: a path, which need not exist, or a descriptor of the process.
struct Destination {
  std::string path;
  std::optional<int> descriptor;
};

// Where `path` leads through any symbolic links at its end, stopping at a path that names a
// descriptor of the process (whose link in /proc leads to a pipe's or a socket's pseudo name);
// or the errno of the failure (ELOOP for too many links).
std::variant<Destination, int> follow_links(std::string path) {
  for (int links = 0;; ++links) {
    if (const std::optional<int> descriptor = named_descriptor(path)) {
      return Destination{.path = std::move(path), .descriptor = descriptor};
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) {
        return Destination{.path = std::move(path), .descriptor = std::nullopt};
      }
      return errno;
    }
    if (!S_ISLNK(status.st_mode)) {
      return Destination{.path = std::move(path), .descriptor = std::nullopt};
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

// The name of the `attempt`-th temporary file for `target`: hidden, beside it, with the start of
// the target's name (cut before a UTF-8 continuation byte) and the process id so that two runs
// never pick the same name.
std::string temporary_name(const std::string& target, int attempt) {
  const std::size_t slash = target.rfind('/');
  std::string_view file_name = slash == std::string::npos
                                   ? std::string_view(target)
                                   : std::string_view(target).substr(slash + 1);
  if (file_name.size() > kept_name_bytes) {
    std::size_t cut = kept_name_bytes;
    while (cut > 0 && (static_cast<unsigned char>(file_name[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    file_name = file_name.substr(0, cut);
  }
  return beside(target, "." + std::string(file_name) + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(attempt));
}

// Gives the new file `fd` the owner, the group and the permission bits of the regular file at
// `target`, when there is one.
int keep_owner_and_permissions(int fd, const std::string& target) {
  struct stat old_file {};
  struct stat new_file {};
  if (::stat(target.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode) ||
      ::fstat(fd, &new_file) != 0) {
    return 0;
  }
  // Only root may give a file away (others may give it a group they are in): where the change is
  // not allowed, or the file system keeps no owners, the new file stays the process's.
  if (old_file.st_uid != new_file.st_uid || old_file.st_gid != new_file.st_gid) {
    (void)::fchown(fd, old_file.st_uid, old_file.st_gid);
  }
  // Never the set-user-id, set-group-id or sticky bit: the new file is the run's content, and
  // must not run with the rights of the old file's owner.
  return ::fchmod(fd, old_file.st_mode & 0777) == 0 ? 0 : errno;
}

// Opens the descriptor `descriptor` of the process anew for writing, or returns -1 with errno set.
int reopen_descriptor(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) {
    return -1;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

// Connects to the listening socket at `path`, or returns -1 with errno set.
int connect_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Opens what is at `path`, of the type of `mode` and neither a regular file nor a directory, to
// be written in place; returns -1 with errno set on failure. A FIFO's open waits for a reader.
int open_in_place(const std::string& path, mode_t mode) {
  if (S_ISSOCK(mode)) {
    return connect_socket(path);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

ReplacementFile::ReplacementFile(std::string target, int fd, bool in_place)
    : target_(std::move(target)), fd_(fd), in_place_(in_place) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      fd_(std::exchange(other.fd_, -1)),
      in_place_(other.in_place_),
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
  Destination& destination = std::get<Destination>(followed);
  if (destination.descriptor) {
    const int fd = reopen_descriptor(*destination.descriptor);
    if (fd < 0) {
      return reason(errno);
    }
    return ReplacementFile(std::move(destination.path), fd, true);
  }
  std::string target = std::move(destination.path);
  struct stat status {};
  // A directory is left to the rename, which refuses to put a file in its place.
  if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISDIR(status.st_mode)) {
    const int fd = open_in_place(target, status.st_mode);
    if (fd < 0) {
      return reason(errno);
    }
    // What is there now, once open, is what is written to; a regular file put there meanwhile is
    // replaced after all.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      return ReplacementFile(std::move(target), fd, true);
    }
    ::close(fd);
  }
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
  ReplacementFile file(std::move(target), fd, false);
  file.temporary_ = std::move(name);
  if (const int error = keep_owner_and_permissions(fd, file.target_); error != 0) {
    return *file.fail(error);
  }
  return file;
}

void ReplacementFile::write(std::string_view content) {
  while (error_ == 0 && !content.empty()) {
    const ssize_t count = ::write(fd_, content.data(), content.size());
    if (count < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor written in place may be non-blocking: wait until it takes more.
        pollfd writable{.fd = fd_, .events = POLLOUT, .revents = 0};
        (void)::poll(&writable, 1, -1);
      } else if (errno != EINTR) {
        error_ = errno;
      }
      continue;
    }
    content.remove_prefix(static_cast<std::size_t>(count));
    written_ += static_cast<std::size_t>(count);
  }
  if (in_place_) {
    return;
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
  if (in_place_) {
    // Nothing to put in place, and a pipe or a terminal cannot be synced.
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0 ? std::nullopt : std::optional<std::string>(reason(errno));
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
