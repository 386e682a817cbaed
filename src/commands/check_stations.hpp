#pragma once

#include "commands/command_context.hpp"

// check-stations: takes the toll file and hands each toll's findings to the report, with the
// stations that match no stored price and the names to suggest for them; nothing is rebuilt or
// written. Ends with DataError, having reported why, when the toll file cannot be loaded.
[[nodiscard]] CommandResult run_check_stations(const CommandContext& context);
