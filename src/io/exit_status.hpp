#pragma once

#include <fmt/format.h>

// The defined ways in which the program ends.
// Findings: the run finished normally and found what --fail-on names.
enum class ExitStatus : int { Success = 0, Findings = 1, Usage = 64, DataError = 65, Fatal = 101 };

// Flushes standard output and ends the process with `status`.
[[noreturn]] void exit_program(ExitStatus status);

// Ends the run on an error that nothing can step over: flushes standard output, writes
// "trel-toll-tool: " and the formatted problem as one line to standard error, exits with 101.
[[noreturn]] void vfatal(fmt::string_view format, fmt::format_args args);
template <typename... T>
[[noreturn]] void fatal(fmt::format_string<T...> format, T&&... args) {
  vfatal(format, fmt::make_format_args(args...));
}
