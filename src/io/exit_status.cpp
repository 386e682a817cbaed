#include "io/exit_status.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

void exit_program(ExitStatus status) {
  // A report that could not be written in full (a full disk, say) must not pass for success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    constexpr std::string_view message = "trel-toll-tool: standard output: write error\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::_Exit(static_cast<int>(ExitStatus::Fatal));
  }
  std::exit(static_cast<int>(status));
}

void vfatal(fmt::string_view format, fmt::format_args args) {
  // What was already reported stays, and comes before the diagnostic.
  std::fflush(stdout);
  std::string line = "trel-toll-tool: ";
  try {
    line += fmt::vformat(format, args);
  } catch (...) {
    line += "(the diagnostic could not be formatted)";
  }
  line += '\n';
  // fwrite cannot throw, unlike fmt::print.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(static_cast<int>(ExitStatus::Fatal));
}
