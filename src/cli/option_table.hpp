#pragma once

// The program's options, one row each: their names, their value, what the help says of them and
// which of the commands' options they are. The command line's grammar, its help and the shell
// completion are all built from these rows, so that a new option is a row here, a field of
// RunOptions read in the command line, and a bit in the rows of the commands that take it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "commands/command_table.hpp"

// What an option's value is, for the command line's checks and the shell's completion.
enum class OptionValue : std::uint8_t {
  None,       // a flag
  File,       // a file to write ("-" is standard output) or read
  Directory,  // a directory to read
  Other,      // a number, a list
};

// One option of the program.
struct OptionRow {
  char short_name = 0;           // its one-letter form, or 0
  std::string_view long_name{};  // without its two dashes: "output"
  OptionValue value = OptionValue::None;
  std::string_view value_name{};  // as the help shows it: "FILE"
  // What the help says of it, wrapped to the help's width; the commands that take it follow.
  std::string_view description{};
  // The commands' option it is; none for help and version, which stand apart from any command.
  std::optional<CommandOption> option{};
  // The words its value may be, for the shell's completion: "errors,missing", or empty.
  std::string_view completed_values{};

  [[nodiscard]] bool takes_value() const { return value != OptionValue::None; }
  // A file or a directory: a value that starts with "-" is taken for an option given by mistake.
  [[nodiscard]] bool takes_path() const {
    return value == OptionValue::File || value == OptionValue::Directory;
  }
};

// Every option, in the order the help lists them.
[[nodiscard]] std::span<const OptionRow> option_table();

// The row of the option whose long name is `name` (without its dashes), or null.
[[nodiscard]] const OptionRow* find_long_option(std::string_view name);

// The row of the option whose one-letter form is `letter`, or null.
[[nodiscard]] const OptionRow* find_short_option(char letter);

// The row of the commands' option `option`.
[[nodiscard]] const OptionRow& option_row(CommandOption option);
