#include "prices/directory_listing.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/utf8_text.hpp"

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// `name` with every byte outside printable ASCII written as \xNN, for a diagnostic about a name
// that is not UTF-8.
std::string escaped(std::string_view name) {
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      text += fmt::format("\\x{:02X}", byte);
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

PriceDirectoryListing list_price_directory(const std::string& path) {
  PriceDirectoryListing listing;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) {
    listing.error = std::error_code(errno, std::generic_category());
    return listing;
  }
  for (;;) {
    // readdir gives no other sign of a failure than errno.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) {
        listing.problem =
            fmt::format("{}: cannot read the directory: {}", path, std::strerror(errno));
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      listing.names.emplace_back(name);
    }
  }
  // The file system's order depends on how and when the files were made; between two files
  // of the same year the later one wins, so the same files must come in the same order
  // everywhere. std::string compares bytes as unsigned.
  std::sort(listing.names.begin(), listing.names.end());
  const auto not_utf8 = std::find_if(listing.names.begin(), listing.names.end(),
                                     [](const std::string& name) { return !is_valid_utf8(name); });
  if (not_utf8 != listing.names.end()) {
    listing.problem = fmt::format("{}: the name of the entry \"{}\" is not valid UTF-8", path,
                                  escaped(*not_utf8));
    listing.names.erase(not_utf8, listing.names.end());
  }
  return listing;
}
