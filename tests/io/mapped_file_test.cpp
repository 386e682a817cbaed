#include "io/mapped_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "test_support.hpp"

namespace {

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

// Another process cuts the file short while it is mapped, to a few bytes (the pages after them are
// lost: reading them would raise SIGBUS) or within its last page: what it lost reads as zeros.
TEST(MappedFileTest, FileCutShortReadsAsZerosAndSaysSo) {
  const std::string content(3 * page_size() + 100, 'x');
  for (const std::size_t kept : {std::size_t{100}, content.size() - 50}) {
    ScratchDir dir;
    write_file("tolls.json", content);
    const int fd = ::open("tolls.json", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
      const auto mapped = MappedFile::map(fd, content.size());
      ASSERT_TRUE(mapped.has_value());
      EXPECT_EQ(mapped->text(), content);
      EXPECT_FALSE(mapped->cut_short());
      ASSERT_EQ(::truncate("tolls.json", static_cast<off_t>(kept)), 0);
      const std::string_view text = mapped->text();
      EXPECT_EQ(text.substr(0, kept), content.substr(0, kept)) << kept;
      EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin() + kept, text.end(), '\0')),
                content.size() - kept)
          << kept;
      EXPECT_TRUE(mapped->cut_short()) << kept;
    }
    ::close(fd);
  }
}

// A SIGBUS from any other mapping still ends the process.
TEST(MappedFileTest, OtherBusErrorStillEndsTheProcess) {
  ScratchDir dir;
  write_file("mapped.json", "{}");
  write_file("other", std::string(2 * page_size(), 'x'));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const int fd = ::open("mapped.json", O_RDONLY | O_CLOEXEC);
    const auto mapped = MappedFile::map(fd, 2);
    const int other = ::open("other", O_RDONLY | O_CLOEXEC);
    void* const pages = ::mmap(nullptr, 2 * page_size(), PROT_READ, MAP_PRIVATE, other, 0);
    if (!mapped || pages == MAP_FAILED || ::truncate("other", 0) != 0) {
      ::_exit(2);
    }
    const char byte = static_cast<const volatile char*>(pages)[page_size()];
    ::_exit(byte == 'x' ? 3 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (built_with_sanitizer_allocator) {
    // The sanitizer's handler reports the fault and ends the process its own way.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 2 && WEXITSTATUS(status) <= 4)
        << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) << status;
  }
}
