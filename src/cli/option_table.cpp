/*
 * Holds the program's options as one constant array and finds rows in it by long name, by letter
 * or by the commands' option. Each lookup scans from the start and hands back the array's own row,
 * not a copy, so the results stay valid for the whole run. The array is fixed at compile time, so
 * no set-up call has to come first.
 */
#include "cli/option_table.hpp"

#include <algorithm>
#include <iterator>

namespace {

// Fields left out keep the defaults of `OptionRow`: no `.value` makes a flag, and no `.option`
// ties the row to no command. The completion offers options in this order. Words in
// `.completed_values` are parted by spaces because `compgen -W` splits them there.
constexpr OptionRow options[] = {
    {.short_name = 'h', .long_name = "help", .description = "print this help and end"},
    {.long_name = "version", .description = "print the program's version and end"},
    {.long_name = "prices",
     .value = OptionValue::Directory,
     .value_name = "DIR",
     .description = "the price directory (default: prices)",
     .option = CommandOption::Prices},
    {.long_name = "year",
     .value = OptionValue::Other,
     .value_name = "YEAR",
     .description = "prices from a year before YEAR (1 to 9999) are obsolete "
                    "(default: the UTC year of SOURCE_DATE_EPOCH, else of today)",
     .option = CommandOption::Year},
    {.short_name = 'o',
     .long_name = "output",
     .value = OptionValue::File,
     .value_name = "FILE",
     .description = "where the rebuilt toll file goes (default: out.json; - for standard "
                    "output)",
     .option = CommandOption::Output},
    {.long_name = "report",
     .value = OptionValue::File,
     .value_name = "FILE",
     .description = "also write the JSON report to FILE (- for standard output)",
     .option = CommandOption::Report},
    {.long_name = "html",
     .value = OptionValue::File,
     .value_name = "FILE",
     .description = "also write the HTML view of the run to FILE (- for standard output)",
     .option = CommandOption::Html},
    {.short_name = 'q',
     .long_name = "quiet",
     .description = "leave the per-price lines out of standard output",
     .option = CommandOption::Quiet},
    {.long_name = "fail-on",
     .value = OptionValue::Other,
     .value_name = "LIST",
     .description = "end with status 1 when the finished run found any of LIST, a "
                    "comma-separated list of errors, missing, obsolete, unmatched",
     .option = CommandOption::FailOn,
     .completed_values = "errors missing obsolete unmatched"},
    {.short_name = 'j',
     .long_name = "jobs",
     .value = OptionValue::Other,
     .value_name = "N",
     .description =
         "the number of threads, at least 1 (default: one per CPU); more than two per CPU, or "
         "than 8, run as that many",
     .option = CommandOption::Jobs},
    {.long_name = "no-progress",
     .description = "no progress line or summary on a terminal",
     .option = CommandOption::NoProgress},
};

}  // namespace

std::span<const OptionRow> option_table() { return options; }

const OptionRow* find_long_option(std::string_view name) {
  // The whole name must match: "output" finds its row, while "out" and "--output" give null.
  const auto* found = std::find_if(std::begin(options), std::end(options),
                                   [&](const OptionRow& row) { return row.long_name == name; });
  return found == std::end(options) ? nullptr : found;
}

const OptionRow* find_short_option(char letter) {
  const auto* found =
      std::find_if(std::begin(options), std::end(options),
                   [&](const OptionRow& row) { return letter != 0 && row.short_name == letter; });
  return found == std::end(options) ? nullptr : found;
}

const OptionRow& option_row(CommandOption option) {
  // The result is dereferenced unchecked, so each `CommandOption` passed in must have a row. Help
  // and version never match, since an empty optional equals no value.
  return *std::find_if(std::begin(options), std::end(options),
                       [&](const OptionRow& row) { return row.option == option; });
}
