/*
 * Runs the built program as a child process in two ways: directly through posix_spawn, where the
 * caller sets up the descriptors and waits for the child, or through a shell, with the output
 * captured in files and returned with the status. The capture files have fixed names in the
 * working directory, so two shell runs there at the same time would mix their output.
 */
#include "end_to_end/program_run.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.hpp"

extern char** environ;

namespace {

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string reopened: a'b becomes 'a'\''b'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  return quoted;
}

}  // namespace

pid_t spawn_program(const std::vector<std::string>& args, const posix_spawn_file_actions_t& actions,
                    const posix_spawnattr_t* attributes) {
  std::vector<std::string> words = {TREL_TOLL_TOOL_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // `argv` points into the strings of `words`, which must stay unchanged until posix_spawn
  // returns.
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, attributes, argv.data(), environ) != 0) {
    return -1;
  }
  return pid;
}

std::string memory_cap(int megabytes) {
  if (built_with_sanitizer_allocator) {
    const std::string limit = "hard_rss_limit_mb=" + std::to_string(megabytes);
    return "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}" + limit +
           "\" TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}" + limit + "\"";
  }
  // ulimit -v counts in KiB, so 10 megabytes become 10240.
  return "ulimit -v " + std::to_string(megabytes * 1024);
}

RunResult run_program(const std::vector<std::string>& args, std::string_view shell_prefix,
                      std::string_view launcher) {
  std::string command;
  if (!shell_prefix.empty()) {
    command += std::string(shell_prefix) + "; ";
  }
  command += "exec ";
  if (!launcher.empty()) {
    command += std::string(launcher) + " ";
  }
  command += shell_quote(TREL_TOLL_TOOL_PATH);
  for (const std::string& arg : args) {
    command += " " + shell_quote(arg);
  }
  command += " >.run-stdout 2>.run-stderr </dev/null";
  // Quoted a second time, because std::system hands the text to a shell of its own.
  const int raw = std::system(("/bin/sh -c " + shell_quote(command)).c_str());
  RunResult result;
  if (WIFEXITED(raw)) {
    result.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    result.status = 128 + WTERMSIG(raw);
  }
  result.out = read_file(".run-stdout");
  result.err = read_file(".run-stderr");
  std::filesystem::remove(".run-stdout");
  std::filesystem::remove(".run-stderr");
  return result;
}
