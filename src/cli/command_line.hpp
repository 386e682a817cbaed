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
// as `--name value` or `--name=value` (a short one as `-j 4` or `-j4`, never `-j=4`); a repeated
// option takes its last value; `--` ends the options; words after the command's argument are
// ignored. A file or directory that starts with "-" is taken from the next word only when it is
// "-" alone (standard output), and otherwise needs the joined form (`--report=-x`).
//
// Help (`--help` or `-h` anywhere before `--`, or the word `help` in the command word's place)
// wins over every error, then `--version`; then an argument that is not UTF-8 comes back as an
// EarlyExit with status 101. Every other problem comes back as an EarlyExit with status 64 and one
// line on standard error naming it: an unknown option (with the close words it may have been
// meant as: `--qiet`, `-help`), a short option with "=", an option that does not apply to the
// command, an option without its value or with a bad one, a missing command, an unknown one (with
// the close words) or one without its argument. The usage lines go with them on standard output,
// but for the problems of an option's value.
[[nodiscard]] std::variant<RunOptions, EarlyExit> parse_command_line(
    const std::vector<std::string>& args);
