/*
 * Holds the constant table of commands and the two linear searches over it, by enum value and by
 * word. Each row ties a command's texts and option set to the function that runs it, so parsing,
 * help and dispatch can work from the same row.
 */
#include "commands/command_table.hpp"

#include <algorithm>
#include <iterator>

#include "commands/build_matrix.hpp"
#include "commands/check_prices.hpp"
#include "commands/check_stations.hpp"
#include "commands/get_prices.hpp"

namespace {

// The options of the commands that hand their findings to the reports.
constexpr OptionSet report_options =
    option_bit(CommandOption::Report) | option_bit(CommandOption::Html) |
    option_bit(CommandOption::Quiet) | option_bit(CommandOption::FailOn);
// The options that every command takes.
constexpr OptionSet run_options = option_bit(CommandOption::Prices) |
                                  option_bit(CommandOption::Jobs) |
                                  option_bit(CommandOption::NoProgress);

// The order of the rows is the order of the help, while `usage_line` orders the usage lines
// separately: build-matrix comes first there, and check-stations, which leaves it at 0, is absent.
// Fields not named keep their defaults, so check-prices takes no argument. The option sets are
// sums of bits: `run_options` is 1 + 128 + 256 = 385 and `report_options` 8 + 16 + 32 + 64 = 120,
// so build-matrix, adding 2 and 4, has 511, all nine options.
constexpr CommandRow commands[] = {
    {.command = Command::CheckPrices,
     .word = "check-prices",
     .summary = "load every price table, report the files, the audit and "
                "the number of prices kept",
     .usage_line = 3,
     .options = run_options | report_options,
     .run = run_check_prices},
    {.command = Command::GetPrices,
     .word = "get-prices",
     .argument = CommandArgument::EntryName,
     .argument_name = "<entry_name>",
     .argument_noun = "the name of an entry station",
     .summary = "list the prices from one station (name in normal form)",
     .usage_line = 2,
     .options = run_options,
     .run = run_get_prices},
    {.command = Command::BuildMatrix,
     .word = "build-matrix",
     .argument = CommandArgument::TollFile,
     .argument_name = "<toll-file.json>",
     .argument_noun = "a toll file",
     .summary = "rebuild the toll file's price matrices and write it out",
     .usage_line = 1,
     .options = run_options | report_options | option_bit(CommandOption::Year) |
                option_bit(CommandOption::Output),
     .shows_progress = true,
     .run = run_build_matrix},
    {.command = Command::CheckStations,
     .word = "check-stations",
     .argument = CommandArgument::TollFile,
     .argument_name = "<toll-file.json>",
     .argument_noun = "a toll file",
     .summary = "name the toll file's stations that match no price station, "
                "suggest the price tables' spelling and the alias lines",
     .options = run_options | report_options,
     .shows_progress = true,
     .run = run_check_stations},
};

}  // namespace

std::span<const CommandRow> command_table() { return commands; }

// Every `Command` value needs a row, because the search result is dereferenced without a
// comparison with the end.
const CommandRow& command_row(Command command) {
  return *std::find_if(std::begin(commands), std::end(commands),
                       [&](const CommandRow& row) { return row.command == command; });
}

// The whole word must match: "build" does not find build-matrix.
const CommandRow* find_command(std::string_view word) {
  const auto* found = std::find_if(std::begin(commands), std::end(commands),
                                   [&](const CommandRow& row) { return row.word == word; });
  return found == std::end(commands) ? nullptr : found;
}
