#include "io/replacement_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "io/utf8_text.hpp"
#include "test_support.hpp"

namespace {

constexpr TemporaryFile both_kinds[] = {TemporaryFile::Unnamed, TemporaryFile::Named};

const char* kind_name(TemporaryFile kind) {
  return kind == TemporaryFile::Unnamed ? "unnamed" : "named";
}

ReplacementFile create(const std::string& path, TemporaryFile kind) {
  auto created = ReplacementFile::create(path, kind);
  if (const auto* error = std::get_if<std::string>(&created)) {
    throw std::runtime_error("cannot create a replacement of " + path + ": " + *error);
  }
  return std::move(std::get<ReplacementFile>(created));
}

// Writes `content` to `path` through a replacement and commits it.
void replace(const std::string& path, std::string_view content, TemporaryFile kind) {
  ReplacementFile file = create(path, kind);
  file.write(content);
  const auto error = file.commit();
  EXPECT_EQ(error, std::nullopt) << kind_name(kind);
}

std::filesystem::perms permissions_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions();
}

}  // namespace

TEST(ReplacementFileTest, ReplacesTheFileOnlyOnCommitAndLeavesNoOtherName) {
  for (const TemporaryFile kind : both_kinds) {
    ScratchDir dir;
    write_file("out/report.json", "earlier");
    {
      ReplacementFile file = create("out/report.json", kind);
      file.write("new ");
      file.write("text");
      EXPECT_EQ(read_file("out/report.json"), "earlier") << kind_name(kind);
      // A named temporary file is hidden beside its target, in the target's directory.
      const std::vector<std::string> during = names_in("out");
      if (kind == TemporaryFile::Named) {
        ASSERT_EQ(during.size(), 2u);
        EXPECT_TRUE(during[0].starts_with(".report.json.tmp-")) << during[0];
      } else {
        EXPECT_EQ(during, std::vector<std::string>{"report.json"});
      }
      EXPECT_EQ(names_in("."), std::vector<std::string>{"out"}) << kind_name(kind);
      EXPECT_EQ(file.commit(), std::nullopt) << kind_name(kind);
    }
    EXPECT_EQ(read_file("out/report.json"), "new text") << kind_name(kind);
    EXPECT_EQ(names_in("out"), std::vector<std::string>{"report.json"}) << kind_name(kind);

    // Not committed: nothing changes, and the temporary file goes.
    {
      ReplacementFile file = create("out/report.json", kind);
      file.write("dropped");
    }
    EXPECT_EQ(read_file("out/report.json"), "new text") << kind_name(kind);
    EXPECT_EQ(names_in("out"), std::vector<std::string>{"report.json"}) << kind_name(kind);
  }
}

TEST(ReplacementFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
  using std::filesystem::perms;
  const mode_t mask = ::umask(022);
  for (const TemporaryFile kind : both_kinds) {
    ScratchDir dir;
    replace("new.json", "x", kind);
    EXPECT_EQ(permissions_of("new.json"), perms(0644)) << kind_name(kind);
    for (const perms mode : {perms(0600), perms(0640), perms(0755), perms(0444)}) {
      write_file("out.json", "earlier");
      std::filesystem::permissions("out.json", mode);
      replace("out.json", "new", kind);
      EXPECT_EQ(permissions_of("out.json"), mode) << kind_name(kind);
      EXPECT_EQ(read_file("out.json"), "new") << kind_name(kind);
      std::filesystem::remove("out.json");
    }
  }
  ::umask(mask);
}

TEST(ReplacementFileTest, ReplacesTheFileASymbolicLinkLeadsToAndKeepsTheLink) {
  for (const TemporaryFile kind : both_kinds) {
    ScratchDir dir;
    write_file("elsewhere/real.json", "earlier");
    std::filesystem::permissions("elsewhere/real.json", std::filesystem::perms(0600));
    // A relative link, and a link to that link.
    std::filesystem::create_symlink("elsewhere/real.json", "link.json");
    std::filesystem::create_symlink("link.json", "out.json");
    replace("out.json", "new", kind);
    EXPECT_EQ(read_file("elsewhere/real.json"), "new") << kind_name(kind);
    EXPECT_EQ(std::filesystem::read_symlink("out.json"), "link.json") << kind_name(kind);
    EXPECT_EQ(std::filesystem::read_symlink("link.json"), "elsewhere/real.json");
    EXPECT_EQ(permissions_of("elsewhere/real.json"), std::filesystem::perms(0600));
    EXPECT_EQ(names_in("elsewhere"), std::vector<std::string>{"real.json"}) << kind_name(kind);
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"elsewhere", "link.json", "out.json"}));

    // A link to a file that does not exist yet creates it where the link leads.
    std::filesystem::create_symlink(dir.path() / "elsewhere/later.json", "dangling.json");
    replace("dangling.json", "created", kind);
    EXPECT_EQ(read_file("elsewhere/later.json"), "created") << kind_name(kind);
    EXPECT_TRUE(std::filesystem::is_symlink("dangling.json")) << kind_name(kind);
  }
}

TEST(ReplacementFileTest, FailsWithTheReasonAndLeavesNothingBehind) {
  for (const TemporaryFile kind : both_kinds) {
    ScratchDir dir;
    std::filesystem::create_symlink("loop.json", "loop.json");
    const auto looped = ReplacementFile::create("loop.json", kind);
    ASSERT_TRUE(std::holds_alternative<std::string>(looped)) << kind_name(kind);
    EXPECT_EQ(std::get<std::string>(looped), "Too many levels of symbolic links");

    const auto missing = ReplacementFile::create("missing/out.json", kind);
    ASSERT_TRUE(std::holds_alternative<std::string>(missing)) << kind_name(kind);
    EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");

    std::filesystem::create_directory("out.json");
    ReplacementFile file = create("out.json", kind);
    file.write("x");
    EXPECT_EQ(file.commit(), "Is a directory") << kind_name(kind);
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"loop.json", "out.json"}));
  }
}

// A named temporary file must not survive any signal that ends the process, and the process must
// still end as the signal ends it. A child process holds the file until the signal comes.
TEST(ReplacementFileTest, SignalRemovesEveryNamedTemporaryFileAndStillEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGXFSZ,
                           SIGALRM, SIGRTMIN, SIGRTMAX}) {
    ScratchDir dir;
    write_file("out.json", "earlier");
    write_file("report.json", "earlier");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // SIGQUIT and SIGXFSZ would leave a core file, and SIGPIPE may come ignored.
      const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::signal(signal, SIG_DFL);
      // Two files at once, as out.json and the report are written.
      ReplacementFile out = create("out.json", TemporaryFile::Named);
      ReplacementFile report = create("report.json", TemporaryFile::Named);
      out.write("unfinished");
      report.write("unfinished");
      (void)::write(ready[1], "r", 1);
      for (;;) {
        ::pause();
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(names_in(".").size(), 4u) << "a temporary file beside each";
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"out.json", "report.json"}))
        << "signal " << signal;
    EXPECT_EQ(read_file("out.json"), "earlier");
    EXPECT_EQ(read_file("report.json"), "earlier");
  }
}

// A process started with SIGHUP ignored (under nohup) must go on ignoring it.
TEST(ReplacementFileTest, SignalThatWasIgnoredStaysIgnored) {
  ScratchDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    auto created = ReplacementFile::create("out.json", TemporaryFile::Named);
    std::get<ReplacementFile>(created).write("unfinished");
    ::raise(SIGHUP);
    (void)::write(ready[1], "r", 1);
    for (;;) {
      ::pause();
    }
  }
  ::close(ready[1]);
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the child survived SIGHUP";
  ::close(ready[0]);
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(names_in("."), std::vector<std::string>{});
}

// A fault raised by the kernel (a write to a page that allows none) removes the temporary file,
// then meets the instruction again and ends the process as it would have.
TEST(ReplacementFileTest, FaultRemovesTheNamedTemporaryFileAndStillEndsTheProcess) {
  if (built_with_sanitizer_allocator) {
    GTEST_SKIP() << "the sanitizer's handler answers faults";
  }
  ScratchDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ReplacementFile out = create("out.json", TemporaryFile::Named);
    out.write("unfinished");
    void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  EXPECT_EQ(names_in("."), std::vector<std::string>{});
}
