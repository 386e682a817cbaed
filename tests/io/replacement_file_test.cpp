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

// A Unix socket listening at `path`. Its client waits to be accepted, so that nothing waits for
// the other side.
int listen_at(const std::string& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ||
      ::listen(listener, 1) != 0) {
    throw std::runtime_error("cannot listen at " + path);
  }
  return listener;
}

// What the first client of `listener` sent, once it is gone; `listener` is then closed.
std::string accepted_content(int listener) {
  const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  return client < 0 ? std::string("(no client)") : read_to_end(client);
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

// What is not a regular file is written in place, with no temporary file beside it and no rename:
// it stays what it was, and its reader gets the content.
TEST(ReplacementFileTest, WritesInPlaceWhatIsNotARegularFile) {
  using std::filesystem::file_type;
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("out.fifo", 0644), 0);
  const int fifo = open_fifo_reader("out.fifo");
  replace("out.fifo", "to the fifo", TemporaryFile::Named);
  EXPECT_EQ(read_to_end(fifo), "to the fifo");
  EXPECT_EQ(std::filesystem::status("out.fifo").type(), file_type::fifo);

  const int listener = listen_at("out.sock");
  replace("out.sock", "to the socket", TemporaryFile::Named);
  EXPECT_EQ(accepted_content(listener), "to the socket");
  EXPECT_EQ(std::filesystem::status("out.sock").type(), file_type::socket);

  // A descriptor named as a path, or by a link, is written through: a pipe's reader gets the
  // content, and a file opened to append keeps what it had.
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  replace("/dev/fd/" + std::to_string(pipe_ends[1]), "to the pipe", TemporaryFile::Named);
  ::close(pipe_ends[1]);
  EXPECT_EQ(read_to_end(pipe_ends[0]), "to the pipe");
  write_file("log", "earlier\n");
  const int log = ::open("log", O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(log), "log.link");
  replace("log.link", "appended\n", TemporaryFile::Named);
  replace("/dev/fd/" + std::to_string(log), "and again\n", TemporaryFile::Unnamed);
  ::close(log);
  EXPECT_EQ(read_file("log"), "earlier\nappended\nand again\n");
  EXPECT_TRUE(std::filesystem::is_symlink("log.link"));

  // A descriptor open for reading only takes nothing.
  const int input = ::open("log", O_RDONLY | O_CLOEXEC);
  const auto read_only = ReplacementFile::create("/dev/fd/" + std::to_string(input));
  ::close(input);
  ASSERT_TRUE(std::holds_alternative<std::string>(read_only));
  EXPECT_EQ(std::get<std::string>(read_only), "Bad file descriptor");
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"log", "log.link", "out.fifo", "out.sock"}));
}

// A device node stays one (as root, replacing the null device with a file breaks the machine),
// and a write it refuses is the failure of the commit.
TEST(ReplacementFileTest, WritesADeviceInPlaceAndGivesItsFailure) {
  ScratchDir dir;
  // The null and the full device, as nodes of this directory.
  if (!make_device_node("null", 1, 3) || !make_device_node("full", 1, 7)) {
    GTEST_SKIP() << "no device node can be made and opened in " << dir.path();
  }
  for (const TemporaryFile kind : both_kinds) {
    replace("null", "dropped", kind);
    ReplacementFile full = create("full", kind);
    full.write("refused");
    EXPECT_EQ(full.commit(), "No space left on device") << kind_name(kind);
    for (const char* device : {"null", "full"}) {
      EXPECT_TRUE(std::filesystem::is_character_file(device)) << device << ", " << kind_name(kind);
    }
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"full", "null"})) << kind_name(kind);
  }
}

// The new file must not pass on the rights of the old one's owner: whoever runs the program, no
// set-user-id, set-group-id or sticky bit; as root, the old file's owner and group stay.
TEST(ReplacementFileTest, NeverCarriesSetIdOrStickyBitsAndAsRootKeepsTheOwner) {
  using std::filesystem::perms;
  struct Case {
    perms old_mode;
    perms new_mode;
  };
  const Case cases[] = {{perms(06755), perms(0755)},
                        {perms(04711), perms(0711)},
                        {perms(02750), perms(0750)},
                        {perms(01777), perms(0777)}};
  const bool root = ::geteuid() == 0;
  const uid_t nobody = 65534;
  for (const TemporaryFile kind : both_kinds) {
    for (const Case& c : cases) {
      ScratchDir dir;
      write_file("out.json", "earlier");
      if (root) {
        ASSERT_EQ(::chown("out.json", nobody, nobody), 0);
      }
      std::filesystem::permissions("out.json", c.old_mode);
      ASSERT_EQ(permissions_of("out.json"), c.old_mode);
      replace("out.json", "new", kind);
      EXPECT_EQ(permissions_of("out.json"), c.new_mode)
          << std::oct << static_cast<int>(c.old_mode) << ", " << kind_name(kind);
      struct stat status {};
      ASSERT_EQ(::stat("out.json", &status), 0);
      if (root) {
        EXPECT_EQ(status.st_uid, nobody) << kind_name(kind);
        EXPECT_EQ(status.st_gid, nobody) << kind_name(kind);
      }
    }
  }
}

// A name as long as a directory takes (255 bytes) is an output like any other: the temporary name
// keeps only the start of it (whole characters of it).
TEST(ReplacementFileTest, TemporaryNameStaysShortForTheLongestNames) {
  std::string euros;
  for (int i = 0; i < 85; ++i) {
    euros += "\u20ac";
  }
  for (const TemporaryFile kind : both_kinds) {
    for (const std::string& name : {std::string(250, 'n'), std::string(255, 'n'), euros}) {
      ScratchDir dir;
      write_file(name, "earlier");
      ReplacementFile file = create(name, kind);
      file.write("new");
      if (kind == TemporaryFile::Named) {
        std::vector<std::string> during = names_in(".");
        std::erase(during, name);
        ASSERT_EQ(during.size(), 1u) << name.size() << " bytes";
        EXPECT_LE(during[0].size(), 64u) << during[0];
        EXPECT_TRUE(during[0].starts_with("." + name.substr(0, 30))) << during[0];
        EXPECT_TRUE(is_valid_utf8(during[0])) << during[0];
      }
      EXPECT_EQ(file.commit(), std::nullopt) << name.size() << " bytes, " << kind_name(kind);
      EXPECT_EQ(read_file(name), "new");
      EXPECT_EQ(names_in("."), std::vector<std::string>{name});
    }
  }
}
