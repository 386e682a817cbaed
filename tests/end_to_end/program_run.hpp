#pragma once

// The built program run as a process, as the end-to-end tests run it.

#include <spawn.h>

#include <string>
#include <string_view>
#include <vector>

// What a run of the program showed.
struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs the built trel-toll-tool in the working directory with `args` after the program's
// name. `shell_prefix`, when given, is shell text run before the program in the same shell
// (such as a ulimit); `launcher`, when given, is a command that runs the program (such as
// "timeout 10").
[[nodiscard]] RunResult run_program(const std::vector<std::string>& args,
                                    std::string_view shell_prefix = "",
                                    std::string_view launcher = "");

// Starts the built trel-toll-tool with `args` after the program's name, its descriptors set up
// by `actions` and its signals by `attributes` (none: as this process has them), without a
// shell; -1 when it cannot be started.
[[nodiscard]] pid_t spawn_program(const std::vector<std::string>& args,
                                  const posix_spawn_file_actions_t& actions,
                                  const posix_spawnattr_t* attributes = nullptr);

// Shell text for `run_program` that caps the program's memory at `megabytes`: a limit on its
// address space, or under a sanitizer one on its resident memory.
[[nodiscard]] std::string memory_cap(int megabytes);
