#pragma once

// The command line: which command runs, on what, with which options, or why nothing runs.

#include <string>
#include <variant>
#include <vector>

#include "io/exit_status.hpp"
#include "run_options.hpp"

// A command line that runs no command: what to print and the status to end with.
struct EarlyExit {
  ExitStatus status = ExitStatus::Usage;
  std::string out;  // for standard output: the usage lines, the help or the version line
  std::string err;  // for standard error: one line naming the problem, or nothing
  bool operator==(const EarlyExit&) const = default;
};

// Reads the words after the program's name. Options may stand before or after the command word,
// as `--name value` or `--name=value`; a repeated option takes its last value; `--` ends the
// options; words after the command's argument are ignored. Help (`--help`, `-h` or the word
// `help` anywhere before `--`) wins over every error, then `--version`; then an argument that is
// not UTF-8 comes back as an EarlyExit with status 101. An unknown option, a short option with
// "=" (`-o=x.json`), an option that does not apply to the command, an option without its value
// or with a bad one, and a missing or unknown command come back as an EarlyExit with status 64.
[[nodiscard]] std::variant<RunOptions, EarlyExit> parse_command_line(
    const std::vector<std::string>& args);
