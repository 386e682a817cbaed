/*
 * Returns a default result, whose status is Success, and reads nothing from the context.
 */
#include "commands/check_prices.hpp"

CommandResult run_check_prices(const CommandContext& /*context*/) { return CommandResult{}; }
