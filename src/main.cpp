// The command line: chooses the command, prints the usage text and sets the exit status.

#include <fmt/core.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "io/utf8_text.hpp"
#include "price_grid/price_files.hpp"
#include "price_service.hpp"
#include "report/text_report.hpp"

namespace {

void print_usage() {
  fmt::print("trel-toll-tool build-matrix <toll-file.json>\n");
  fmt::print("trel-toll-tool get-prices <entry_name>\n");
  fmt::print("trel-toll-tool check-prices\n");
}

int current_utc_year() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

// Runs the command of `run` with the text report on standard output. A diagnostic that ends
// the run is handed to `fatal` once the reports are closed.
ExitStatus run_reported(const RunStarted& run) {
  std::optional<std::string> fatal_error;
  ExitStatus status = ExitStatus::Success;
  {
    TextReport text;
    const RunOutcome outcome = run_command(run, text);
    status = outcome.status;
    fatal_error = outcome.fatal_error;
  }
  if (fatal_error) {
    fatal("{}", *fatal_error);
  }
  return status;
}

ExitStatus run(const std::vector<std::string_view>& args) {
  if (args.size() < 2) {
    print_usage();
    return ExitStatus::Usage;
  }
  // Command words are compared byte for byte: no trimming, no case folding.
  const std::string_view command = args[1];
  RunStarted run{.price_directory = std::string(default_price_directory)};
  if (command == "check-prices") {
    run.command = Command::CheckPrices;
    return run_reported(run);
  }
  if (command == "get-prices") {
    if (args.size() < 3) {
      print_usage();
      return ExitStatus::Usage;
    }
    run.command = Command::GetPrices;
    run.entry_name = std::string(args[2]);
    return run_reported(run);
  }
  if (command == "build-matrix") {
    if (args.size() < 3) {
      print_usage();
      return ExitStatus::Usage;
    }
    run.command = Command::BuildMatrix;
    run.year = current_utc_year();
    run.toll_file = std::string(args[2]);
    run.output = "out.json";
    return run_reported(run);
  }
  if (command == "help" || command == "-h" || command == "--help") {
    print_usage();
    return ExitStatus::Success;
  }
  // An unknown command word is a mistake on the command line, not a successful run.
  print_usage();
  return ExitStatus::Usage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string_view> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (!is_valid_utf8(args[i])) {
        fatal("argument {} is not valid UTF-8", i);
      }
    }
    const ExitStatus status = run(args);
    exit_program(status);
  } catch (const std::exception& e) {
    fatal("internal error: {}", e.what());
  }
}
