#pragma once

// Runs the command that a run names: the steps that every command shares (the reports told the
// run has started, the job count, the heap, the prices loaded, the toll file read meanwhile),
// then the command's own function from its row of the command table.

#include "commands/command_context.hpp"
#include "report/report.hpp"
#include "run_options.hpp"

// Runs the command of `run`, whose command line gave it what its row asks for (its argument, a
// year for a command that takes --year, an output for one that takes --output), on the threads
// of `run.jobs` (one for each CPU when none), handing every finding to `report`, from
// `run_started` to `run_finished`. A run that ends early (the alias list or the toll file
// cannot be read, the output cannot be written) has no `run_finished`.
[[nodiscard]] CommandResult run_command(const RunOptions& run, Report& report);
