// The command line: chooses the command, prints the usage text and sets the exit status.

#include <fmt/core.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "io/utf8_text.hpp"
#include "price_service.hpp"

namespace {

void print_usage() {
  fmt::print("trel-toll-tool build-matrix <toll-file.json>\n");
  fmt::print("trel-toll-tool get-prices <entry_name>\n");
  fmt::print("trel-toll-tool check-prices\n");
}

ExitStatus run(const std::vector<std::string_view>& args) {
  if (args.size() < 2) {
    print_usage();
    return ExitStatus::Usage;
  }
  // Command words are compared byte for byte: no trimming, no case folding.
  const std::string_view command = args[1];
  if (command == "check-prices") {
    const PriceService service = PriceService::load();
    fmt::print("Price service loaded : {}\n", service);
    return ExitStatus::Success;
  }
  if (command == "get-prices") {
    if (args.size() < 3) {
      print_usage();
      return ExitStatus::Usage;
    }
    const PriceService service = PriceService::load();
    service.get_prices(args[2]);
    return ExitStatus::Success;
  }
  if (command == "build-matrix") {
    if (args.size() < 3) {
      print_usage();
      return ExitStatus::Usage;
    }
    const PriceService service = PriceService::load();
    return service.build_matrix(std::string(args[2]));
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
