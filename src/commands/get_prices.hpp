#pragma once

#include "commands/command_context.hpp"

// get-prices: hands the report every price whose entry station is exactly the run's entry name
// (not normalized), in the table's own order.
[[nodiscard]] CommandResult run_get_prices(const CommandContext& context);
