#pragma once

// The program's commands, one row each: the word that names it, its argument, the options it
// takes, its line in the help and the function that runs it. The command line's grammar, its
// usage and help texts and the reports' command names are all built from these rows, so that a
// new command is a row here and a file of its own.

#include <cstdint>
#include <span>
#include <string_view>

#include "run_options.hpp"

struct CommandContext;
struct CommandResult;

// The options that a command may take; help and version apply to none in particular.
enum class CommandOption : std::uint8_t {
  Prices,
  Year,
  Output,
  Report,
  Html,
  Quiet,
  FailOn,
  Jobs,
  NoProgress,
};

// A set of options, one bit each.
using OptionSet = std::uint16_t;
constexpr OptionSet option_bit(CommandOption option) {
  return static_cast<OptionSet>(1U << static_cast<unsigned>(option));
}

// What a command's one argument gives the run, if it takes one.
enum class CommandArgument : std::uint8_t {
  None,
  EntryName,  // RunOptions::entry_name
  TollFile,   // RunOptions::toll_file, read while the prices load
};

// One command of the program.
struct CommandRow {
  Command command = Command::CheckPrices;
  std::string_view word{};  // on the command line and in the reports; compared byte for byte
  CommandArgument argument = CommandArgument::None;
  std::string_view argument_name{};  // as the usage and the help show it: "<toll-file.json>"
  std::string_view argument_noun{};  // as an error names it when it is missing: "a toll file"
  // What the help says the command does, wrapped to the help's width.
  std::string_view summary{};
  // Its place among the usage lines, from 1; 0 leaves it to the help alone.
  int usage_line = 0;
  OptionSet options = 0;  // the options it takes
  // Whether it shows its progress and a summary on standard error when that is a terminal.
  bool shows_progress = false;
  // Runs the command once the prices are loaded.
  CommandResult (*run)(const CommandContext& context) = nullptr;

  [[nodiscard]] bool takes(CommandOption option) const {
    return (options & option_bit(option)) != 0;
  }
};

// Every command, in the order the help lists them.
[[nodiscard]] std::span<const CommandRow> command_table();

// The row of `command`.
[[nodiscard]] const CommandRow& command_row(Command command);

// The row whose word is exactly `word`, or null.
[[nodiscard]] const CommandRow* find_command(std::string_view word);
