#pragma once

#include <fmt/format.h>

#include <string_view>

// The defined ways in which the program ends.
// Findings: the run finished normally and found what --fail-on names.
enum class ExitStatus : int { Success = 0, Findings = 1, Usage = 64, DataError = 65, Fatal = 101 };

// Flushes standard output and ends the process with `status`; ends it as
// `standard_output_failed` does when the report could not be written in full, or its reader went
// away.
[[noreturn]] void exit_program(ExitStatus status);

// Ends the run because standard output does not take the report (a full disk, say): writes
// "trel-toll-tool: standard output: write error: " and the reason of the errno `error` as one
// line to standard error, exits with 101.
[[noreturn]] void standard_output_failed(int error);

// Answers a write to standard output that failed with the errno `error`. When its reader went
// away (EPIPE: `| head`, `| grep -q`), the text report stops but the run goes on and writes its
// files; `exit_program` then ends it as `standard_output_failed` does. Any other failure ends the
// run at once.
void standard_output_write_failed(int error);

// Whether standard output lost its reader: what is still meant for it is dropped.
[[nodiscard]] bool standard_output_closed();

// Writes `text` to standard output, answering a failure with `standard_output_write_failed`.
void write_standard_output(std::string_view text);

// Ends the run on an error that nothing can step over: flushes standard output, writes
// "trel-toll-tool: " and the formatted problem as one line to standard error, removes the noted
// temporary files and exits with 101 at once, without the destructors of static objects, which
// threads still at work may use.
[[noreturn]] void vfatal(fmt::string_view format, fmt::format_args args);
template <typename... T>
[[noreturn]] void fatal(fmt::format_string<T...> format, T&&... args) {
  vfatal(format, fmt::make_format_args(args...));
}
