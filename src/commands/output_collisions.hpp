#pragma once

// The files a run writes, checked against those it reads and against each other before
// anything is loaded, so that no output ever replaces an input or another output.

#include <optional>
#include <string>

#include "run_options.hpp"

// Why the outputs of `run` (--output, --report, --html) cannot be written as asked, as one line
// naming both files, or nothing:
//   - --report or --html is the toll file (--output may be: the toll file is read whole before
//     it is replaced, and rebuilding a toll file in place is a normal use);
//   - an output is the alias list or a file of a price directory;
//   - two outputs are one file, or both go to standard output ("-", /dev/stdout);
//   - an output is the regular file that standard output is redirected to, while the text
//     report is written there.
// "One file" is the same path, or, for a file that exists, the same file through any link (the
// same device and inode). A character device other than standard output (/dev/null, a terminal)
// may take more than one output.
[[nodiscard]] std::optional<std::string> output_collision(const RunOptions& run);

// Whether an output of `run` goes to standard output, which the text report then leaves for
// standard error.
[[nodiscard]] bool writes_to_standard_output(const RunOptions& run);
