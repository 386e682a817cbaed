#pragma once

#include "commands/command_context.hpp"

// build-matrix: takes the toll file, rebuilds the Car and Motorcycle matrices of every toll
// whose rules call for it (prices before the run's year being obsolete), hands each toll's
// findings to the report, then the cells of the tolls it asks for, and writes the whole file to
// the run's output, through a temporary file beside it. Ends with DataError, having reported
// why, when the toll file cannot be loaded; a failure to write the output, or to find the memory
// for a toll, comes back as its diagnostic, and an earlier output file stays as it was.
[[nodiscard]] CommandResult run_build_matrix(const CommandContext& context);
