/*
 * Gives the tests a working directory of their own and small helpers for files, FIFOs and device
 * nodes. ScratchDir changes the working directory of the whole process, so relative paths passed
 * to the helpers land inside it while it lives.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The old directory is saved before the change, for the destructor to return to. mkdtemp replaces
// the X's in the string itself, so pattern holds the real name afterwards.
ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "trel-toll-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a scratch directory");
  }
  path_ = pattern;
  std::filesystem::current_path(path_);
}

// Leaves the directory before removing it. The error_code overloads keep failures from throwing
// out of a destructor.
ScratchDir::~ScratchDir() {
  std::error_code error;
  std::filesystem::current_path(previous_, error);
  // Make everything removable again, in case a test took write rights away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream content;
  // An empty file sets the fail bit on content, not on in, and the result is simply an empty
  // string.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no particular order, so sorting makes the result
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

int open_fifo_reader(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::string read_to_end(int fd) {
  std::string content;
  char buffer[4096];
  // Stops at 0, the end of the data, and also at -1, which a non-blocking descriptor returns when
  // it has nothing ready.
  for (ssize_t count; (count = ::read(fd, buffer, sizeof(buffer))) > 0;) {
    content.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return content;
}

bool make_device_node(const std::string& path, unsigned major, unsigned minor) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) {
    return false;
  }
  // Creating a node can succeed on a file system that refuses to open it, so only a successful
  // open counts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}
