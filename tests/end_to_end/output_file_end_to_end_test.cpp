// How a run writes its files: what out.json keeps of the old one, what is written in place, and
// how the run ends when it is interrupted, its standard output closed, its file size limited or
// its toll file cut short under it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// A toll file of about 40 MB, nearly all of it one polyline: out.json takes a good part of a
// second to write and put on disk, long enough to interrupt.
void write_large_toll_file() {
  write_file("prices/alias.csv", "");
  write_file("tolls.json", R"({"tolls": [{"toll_id": "T", "road_local_name": "", "currency": "",)"
                           R"( "currency_code": "", "polyline": ")" +
                               std::string(40'000'000, 'p') +
                               R"(", "type": "", "rules": [], "entry_exit_matrix": [],)"
                               R"( "sections": []}]})");
}

// Starts the program with `args` in the working directory, its output thrown away (an output
// file in the directory would look like the one being written) unless `standard_output` gives
// a descriptor for it and `standard_error` a file. SIGPIPE has its default action, as in a shell.
pid_t start_program(const std::vector<std::string>& args, int standard_output = -1,
                    const char* standard_error = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (standard_output < 0) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, standard_output, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, standard_error, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const pid_t pid = spawn_program(args, actions, &attributes);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of `pid` once it ends, as `run_program` gives it.
int wait_for(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A toll with one rule and `count` sections whose prices are all missing: build-matrix writes a
// long text of "Unknown price" lines before out.json is put in place.
void write_toll_with_missing_prices(int count) {
  write_file("prices/alias.csv", "");
  std::string sections;
  for (int i = 0; i < count; ++i) {
    sections += std::string(i == 0 ? "" : ",") + R"({"section_id": "S)" + std::to_string(i) +
                R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],)"
                R"( "segments": []})";
  }
  write_file("tolls.json", R"({"tolls": [{"toll_id": "T", "road_local_name": "", "currency": "",)"
                           R"( "currency_code": "", "polyline": "", "type": "", "rules": ["r"],)"
                           R"( "entry_exit_matrix": [], "sections": [)" +
                               sections + "]}]}");
}

// Whether process `pid` has `file` mapped.
bool has_mapped(pid_t pid, const std::filesystem::path& file) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const std::string name = " " + file.string();
  for (std::string line; std::getline(maps, line);) {
    if (line.ends_with(name)) {
      return true;
    }
  }
  return false;
}

// How many files process `pid` has open in `directory` other than its input: the files it is
// writing, with or without a name.
int files_written_into(pid_t pid, const std::filesystem::path& directory) {
  std::error_code error;
  const std::string prefix = directory.string() + "/";
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(prefix) && !target.starts_with(prefix + "prices/") &&
        target != prefix + "tolls.json") {
      ++count;
    }
  }
  return count;
}

// Stops `pid` once it is writing `files` files into `directory`; false when it ended first or
// took too long.
bool stop_once_writing(pid_t pid, const std::filesystem::path& directory, int files) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (files_written_into(pid, directory) >= files) {
      ::kill(pid, SIGSTOP);
      int status = 0;
      return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    }
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Whether this directory's file system makes files without a name, the only way for a file
// being written to leave nothing behind when SIGKILL ends the process.
bool makes_unnamed_files() {
  const int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

// Every file the run writes stays as it was: out.json, and the report, whose file is open from
// the loading of the prices to the end of the run. The HTML view, written last, goes through
// the same replacement.
TEST(OutputFileEndToEndTest, SignalDuringTheWriteLeavesNoTemporaryFileAndEndsWithItsStatus) {
  const std::vector<std::string> outputs = {"out.json", "report.json", "view.html"};
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    ScratchDir dir;
    if (signal == SIGKILL && !makes_unnamed_files()) {
      GTEST_SKIP() << "the file system of " << dir.path() << " has no files without a name";
    }
    write_large_toll_file();
    for (const std::string& output : outputs) {
      write_file(output, "earlier");
    }
    const pid_t pid = start_program(
        {"build-matrix", "tolls.json", "--report", "report.json", "--html", "view.html"});
    ASSERT_GT(pid, 0);
    // The report's file and out.json's.
    ASSERT_TRUE(stop_once_writing(pid, std::filesystem::canonical(dir.path()), 2))
        << "signal " << signal << ": the program was never seen writing out.json";
    ASSERT_EQ(read_file("out.json"), "earlier") << "the write ended before the signal came";
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
    EXPECT_EQ(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(names_in(), (std::vector<std::string>{"out.json", "prices", "report.json",
                                                    "tolls.json", "view.html"}))
        << "signal " << signal;
    for (const std::string& output : outputs) {
      EXPECT_EQ(read_file(output), "earlier") << "signal " << signal << ": " << output;
    }
  }
}

TEST(OutputFileEndToEndTest, OutJsonKeepsItsPermissionBitsAndASymbolicLinkStaysALink) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("tolls.json", "{\"tolls\": []}");
  write_file("out.json", "earlier");
  std::filesystem::permissions("out.json", std::filesystem::perms(0600));
  ASSERT_EQ(run_program({"build-matrix", "tolls.json"}).status, 0);
  EXPECT_EQ(std::filesystem::status("out.json").permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(read_file("out.json"), "{\n  \"tolls\": []\n}");

  std::filesystem::remove("out.json");
  write_file("published/tolls-out.json", "earlier");
  std::filesystem::permissions("published/tolls-out.json", std::filesystem::perms(0640));
  std::filesystem::create_symlink("published/tolls-out.json", "out.json");
  const RunResult run = run_program({"build-matrix", "tolls.json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.ends_with("Wrote out.json\n"));
  EXPECT_EQ(std::filesystem::read_symlink("out.json"), "published/tolls-out.json");
  EXPECT_EQ(read_file("published/tolls-out.json"), "{\n  \"tolls\": []\n}");
  EXPECT_EQ(std::filesystem::status("published/tolls-out.json").permissions(),
            std::filesystem::perms(0640));
  EXPECT_EQ(names_in(),
            (std::vector<std::string>{"out.json", "prices", "published", "tolls.json"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("published"),
                          std::filesystem::directory_iterator()),
            1);
}

// A FIFO and a device are written in place, not replaced by a regular file; so is standard output
// named as /dev/stdout, which appends where it appends and may be a pipe.
TEST(OutputFileEndToEndTest, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
  ScratchDir dir;
  write_file("prices/alias.csv", "");
  write_file("tolls.json", "{\"tolls\": []}");
  ASSERT_EQ(::mkfifo("out.fifo", 0644), 0);
  const int fifo = open_fifo_reader("out.fifo");
  const RunResult run = run_program({"build-matrix", "tolls.json", "-o", "out.fifo"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_to_end(fifo), "{\n  \"tolls\": []\n}");
  EXPECT_EQ(std::filesystem::status("out.fifo").type(), std::filesystem::file_type::fifo);

  const std::string program = "'" TREL_TOLL_TOOL_PATH "' check-prices --report /dev/stdout";
  write_file("log", "earlier\n");
  ASSERT_EQ(std::system((program + " >> log 2>stderr.txt").c_str()), 0) << read_file("stderr.txt");
  const std::string log = read_file("log");
  EXPECT_TRUE(log.starts_with("earlier\n")) << log;
  EXPECT_TRUE(log.ends_with("}\n")) << log;
  EXPECT_NE(log.find("\"report_version\": 1"), std::string::npos) << log;
  // The text report leaves standard output to the JSON report.
  EXPECT_EQ(log.find("Price loader audit"), std::string::npos) << log;
  EXPECT_NE(read_file("stderr.txt").find("Price loader audit"), std::string::npos);
  ASSERT_EQ(
      std::system(("{ " + program + " 2>stderr.txt; echo $? >status; } | cat >piped").c_str()), 0);
  EXPECT_EQ(read_file("status"), "0\n") << read_file("stderr.txt");
  EXPECT_NE(read_file("piped").find("\"report_version\": 1"), std::string::npos);

  if (!make_device_node("null", 1, 3)) {
    GTEST_SKIP() << "no device node can be made and opened in " << dir.path();
  }
  const RunResult into_device =
      run_program({"build-matrix", "tolls.json", "-o", "null", "--report", "null"});
  EXPECT_EQ(into_device.status, 0) << into_device.err;
  EXPECT_TRUE(std::filesystem::is_character_file("null"));
}

// `build-matrix tolls.json | grep -q ...`: the reader goes away early. The text stops there, but
// the run writes its files, then ends with 101 and says why.
TEST(OutputFileEndToEndTest, ClosedStandardOutputStopsTheTextButNotTheRun) {
  ScratchDir dir;
  write_toll_with_missing_prices(150);
  const std::vector<std::string> args = {"build-matrix", "tolls.json", "--report", "report.json"};
  const RunResult whole = run_program(args);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_GT(whole.out.size(), 100'000u) << "the text must outgrow the stream's buffer";
  const std::string out_json = read_file("out.json");
  const std::string report = read_file("report.json");
  std::filesystem::remove("out.json");
  std::filesystem::remove("report.json");

  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  const pid_t pid = start_program(args, ends[1], "stderr.txt");
  ::close(ends[1]);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_for(pid), 101);
  EXPECT_EQ(read_file("stderr.txt"), "trel-toll-tool: standard output: write error: Broken pipe\n");
  EXPECT_EQ(read_file("out.json"), out_json);
  EXPECT_EQ(read_file("report.json"), report);
}

// Under `ulimit -f` a file that grows past the limit is a fatal error with the reason, whether it
// is out.json (which then stays as it was) or standard output.
TEST(OutputFileEndToEndTest, FileSizeLimitIsAFatalErrorWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"build-matrix", "tolls.json", "--quiet"},
       "trel-toll-tool: out.json: Unable to write file: File too large\n"},
      {{"build-matrix", "tolls.json"},
       "trel-toll-tool: standard output: write error: File too large\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_toll_with_missing_prices(150);
    write_file("out.json", "earlier");
    // 64 KiB in the 512-byte blocks of sh's ulimit; out.json and the full text are larger.
    const RunResult run = run_program(c.args, "ulimit -f 128");
    EXPECT_EQ(run.status, 101) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
    EXPECT_EQ(read_file("out.json"), "earlier") << c.args.back();
    EXPECT_EQ(names_in(), (std::vector<std::string>{"out.json", "prices", "tolls.json"}));
  }
}

// The toll file is mapped while it is read: another process that cuts it short then must not end
// the run with SIGBUS, but with a fatal error that names the file.
TEST(OutputFileEndToEndTest, TollFileCutShortWhileReadIsFatalAndNamed) {
  ScratchDir dir;
  write_large_toll_file();
  write_file("out.json", "earlier");
  const std::filesystem::path tolls = std::filesystem::canonical("tolls.json");
  // The reading may end before it is seen; each try has a fair chance to catch it.
  for (int attempt = 0; attempt < 20; ++attempt) {
    write_large_toll_file();
    const pid_t pid = start_program({"build-matrix", "tolls.json"}, -1, "stderr.txt");
    ASSERT_GT(pid, 0);
    bool stopped = false;
    while (!stopped && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      if (has_mapped(pid, tolls)) {
        ::kill(pid, SIGSTOP);
        int status = 0;
        stopped = ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status) &&
                  has_mapped(pid, tolls);
        if (!stopped) {
          ::kill(pid, SIGCONT);
        }
      }
    }
    if (!stopped) {
      continue;
    }
    std::filesystem::resize_file("tolls.json", 1000);
    ::kill(pid, SIGCONT);
    EXPECT_EQ(wait_for(pid), 101);
    EXPECT_EQ(read_file("stderr.txt"),
              "trel-toll-tool: tolls.json: the file was cut short while it was read\n");
    EXPECT_EQ(read_file("out.json"), "earlier");
    return;
  }
  GTEST_SKIP() << "the toll file was never seen mapped";
}
