#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The descriptor of this process that `path` names as an output: 1 for "-" (standard output),
// /dev/stdout, /dev/fd/1 or /proc/self/fd/1; none for any other path.
[[nodiscard]] std::optional<int> named_descriptor(std::string_view path);

// How the temporary file of a replacement is made.
enum class TemporaryFile : std::uint8_t {
  // Without a name (O_TMPFILE) until it is complete, so that nothing is left behind whatever
  // ends the process; a file system that cannot make such files gets a Named one instead.
  Unnamed,
  // Under a short hidden name of its own beside the file it replaces, removed when the file is
  // not committed, when a signal ends the process, or by `fatal`.
  Named,
};

// A file that replaces `path` in one piece once it is complete: it is written to a new temporary
// file beside it (in the same directory) and renamed over `path` by `commit`. Until then, and
// whenever a step fails, an earlier file at `path` is left as it was, and no temporary file stays
// behind. When `path` is a symbolic link, the file it leads to is replaced and the link stays as it
// is; the new file is a new inode, so a hard link to the old one keeps the old content. The new
// file keeps the permission bits of the file it replaces, but never its set-user-id, set-group-id
// or sticky bit, and its owner and group where the process may give them (as root); a file that
// is new gets the usual mode of new files.
//
// Only a regular file, or a path where nothing is yet, is replaced. Anything else is written in
// place as the content comes, with no temporary file and no rename: a FIFO, a device, a socket
// (connected to), and a descriptor of the process named as a path ("-", /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), which is written through, so that a standard output that appends
// (`>> log`) appends. A directory is an error.
class ReplacementFile {
 public:
  // Creates the temporary file, or returns why it cannot be created.
  [[nodiscard]] static std::variant<ReplacementFile, std::string> create(
      const std::string& path, TemporaryFile temporary = TemporaryFile::Unnamed);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Appends `content`. After a failure, further content is dropped and `commit` fails.
  void write(std::string_view content);
  // Puts the content on disk, gives the file its place at `path` and closes it; a file written in
  // place is only closed. On failure the temporary file is removed and the reason comes back.
  [[nodiscard]] std::optional<std::string> commit();

 private:
  ReplacementFile(std::string target, int fd, bool in_place);
  [[nodiscard]] std::optional<std::string> link_unnamed();
  [[nodiscard]] std::optional<std::string> fail(int error);
  void remove_temporary();

  std::string target_;     // the file replaced: `path`, or where its symbolic links lead
  std::string temporary_;  // the temporary file's name, while it has one
  int fd_ = -1;
  bool in_place_ = false;    // written where `path` leads, without a temporary file
  int error_ = 0;            // the first failed write's errno
  std::size_t written_ = 0;  // bytes written so far
  std::size_t started_ = 0;  // bytes whose writeback has been started
};
