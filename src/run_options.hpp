#pragma once

// What a run is asked to do: the command and its options, as the command line gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parallel/job_count.hpp"
#include "report/fail_on.hpp"

// The program's commands; the command table (commands/command_table) gives each its word, its
// argument, its options and what runs it.
enum class Command : std::uint8_t { CheckPrices, GetPrices, BuildMatrix, CheckStations };

// Where the price files are read when no other directory is given.
inline constexpr std::string_view default_price_directory = "prices";

// A command to run and its options, each at its default when not given. Reports receive it in
// the first finding of a run (`RunStarted`).
struct RunOptions {
  Command command = Command::CheckPrices;
  // The year obsolescence is judged by (build-matrix); none until the command line's default
  // (SOURCE_DATE_EPOCH or today) is settled.
  std::optional<int> year{};
  std::string price_directory{default_price_directory};  // --prices, as given
  std::optional<std::string> toll_file{};   // build-matrix, check-stations: the toll file to read
  std::optional<std::string> output{};      // build-matrix: where the rebuilt toll file goes
  std::optional<std::string> entry_name{};  // get-prices: the station whose prices are listed
  std::optional<std::string> report{};      // --report: where the JSON report goes
  std::optional<std::string> html{};        // --html: where the HTML view goes (build-matrix)
  bool quiet = false;                       // --quiet: no per-price lines on standard output
  FailOn fail_on{};                         // --fail-on
  std::optional<JobCount> jobs{};           // --jobs; none: a thread for each CPU
  bool progress = true;  // false with --no-progress: no progress line on a terminal
  bool operator==(const RunOptions&) const = default;
};
