#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The content of an open regular file, mapped into memory with all its pages read at once. When
// the file is cut short while it is mapped (another process truncates it), the bytes it lost read
// as zeros instead of ending the process with SIGBUS, and `cut_short` says so.
class MappedFile {
 public:
  // Maps the first `size` bytes (at least one) of the file `fd`, which must stay open while the
  // mapping lives; nothing when the file cannot be mapped.
  [[nodiscard]] static std::optional<MappedFile> map(int fd, std::size_t size);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  [[nodiscard]] std::string_view text() const;
  // Whether the file lost bytes of the mapping: a read met one of its lost pages, or the file is
  // shorter now than the mapping.
  [[nodiscard]] bool cut_short() const;

 private:
  MappedFile(int fd, void* mapping, std::size_t size, std::size_t slot);

  int fd_ = -1;
  void* mapping_ = nullptr;
  std::size_t size_ = 0;
  std::size_t slot_ = 0;  // where the fault handler finds the mapping
};
