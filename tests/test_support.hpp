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

// The three usage lines.
inline constexpr std::string_view usage_text =
    "trel-toll-tool build-matrix <toll-file.json>\n"
    "trel-toll-tool get-prices <entry_name>\n"
    "trel-toll-tool check-prices\n";
