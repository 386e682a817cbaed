#pragma once

#include "commands/run_command.hpp"

// check-prices: the prices are loaded and reported, which every command does first; nothing
// more.
[[nodiscard]] CommandResult run_check_prices(const CommandContext& context);
