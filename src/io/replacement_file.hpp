#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A file that replaces `path` in one piece once it is complete: it is written to a new hidden
// temporary file in the directory of `path` (".NAME.tmp-PID-N") and renamed over it by `commit`.
// Until then, and whenever a step fails, an earlier file at `path` is left as it was; a temporary
// file that is not committed is removed.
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
  int error_ = 0;            // the first failed write's errno
  std::size_t written_ = 0;  // bytes written so far
  std::size_t started_ = 0;  // bytes whose writeback has been started
};
