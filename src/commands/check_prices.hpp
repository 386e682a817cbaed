#pragma once

#include "commands/command_context.hpp"

// check-prices: the prices are loaded and reported, which every command does first; nothing
// more.
[[nodiscard]] CommandResult run_check_prices(const CommandContext& context);
