#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A fresh temporary directory that the test works in: entered on construction, left and
// removed on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Writes `content` to `path` (relative to the working directory), creating its directories.
void write_file(const std::filesystem::path& path, std::string_view content);

// The whole content of the file at `path`.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// The sorted names in `directory`, hidden ones (a temporary file left behind) included.
[[nodiscard]] std::vector<std::string> names_in(const std::filesystem::path& directory = ".");

// Opens the FIFO at `path` for reading without waiting for a writer, so that a writer's open does
// not wait either; -1 when it cannot.
[[nodiscard]] int open_fifo_reader(const std::string& path);

// What can be read from the descriptor `fd` until its end, or until it has nothing more for now;
// `fd` is then closed.
[[nodiscard]] std::string read_to_end(int fd);

// Makes a character device node of `major`:`minor` at `path` that can be opened for writing; false
// where the process may not make one, or its file system does not open device nodes.
[[nodiscard]] bool make_device_node(const std::string& path, unsigned major, unsigned minor);

// Whether the tests and the program are built with AddressSanitizer or ThreadSanitizer, which
// reserve terabytes of address space and end a process whose allocation fails instead of
// throwing std::bad_alloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool built_with_sanitizer_allocator = true;
#else
inline constexpr bool built_with_sanitizer_allocator = false;
#endif

// The three usage lines.
inline constexpr std::string_view usage_text =
    "trel-toll-tool build-matrix <toll-file.json>\n"
    "trel-toll-tool get-prices <entry_name>\n"
    "trel-toll-tool check-prices\n";
