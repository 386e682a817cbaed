#pragma once

// The bash completion of the program's command line, written from the command and option
// tables, so that it names every command and option the program takes and no other.

#include <string>

// The completion script: a function that completes, after `trel-toll-tool`, the command words
// (and help), the options that the command given so far takes (every option before one), the
// values of the options (a directory for --prices, a file or "-" for an output, the kinds of
// --fail-on) and the toll file of a command that reads one; and the `complete` line that binds
// it to the program's name.
[[nodiscard]] std::string bash_completion_script();
