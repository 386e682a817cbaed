#include "io/exit_status.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "io/printable_text.hpp"
#include "io/temporary_names.hpp"
#include "io/terminal_line.hpp"

namespace {

// Set once standard output has lost its reader; read by every thread that writes the report.
std::atomic<bool> reader_gone = false;

}  // namespace

void exit_program(ExitStatus status) {
  // A report that could not be written in full (a full disk, a reader gone) must not pass for
  // success.
  if (standard_output_closed()) {
    standard_output_failed(EPIPE);
  }
  if (std::fflush(stdout) != 0) {
    standard_output_failed(errno);
  }
  // Every write checks its result, so an error is seldom left unnoticed until here; its reason
  // is then lost.
  if (std::ferror(stdout) != 0) {
    standard_output_failed(EIO);
  }
  std::exit(static_cast<int>(status));
}

void standard_output_failed(int error) {
  erase_terminal_line();
  const std::string line =
      "trel-toll-tool: standard output: write error: " + std::string(std::strerror(error)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Not exit: it would flush standard output once more.
  std::_Exit(static_cast<int>(ExitStatus::Fatal));
}

void standard_output_write_failed(int error) {
  if (error != EPIPE) {
    standard_output_failed(error);
  }
  reader_gone.store(true, std::memory_order_relaxed);
}

bool standard_output_closed() { return reader_gone.load(std::memory_order_relaxed); }

void write_standard_output(std::string_view text) {
  if (standard_output_closed()) {
    return;
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    standard_output_write_failed(errno);
  }
}

void vfatal(fmt::string_view format, fmt::format_args args) {
  // What was already reported stays, and comes before the diagnostic.
  std::fflush(stdout);
  std::string line = "trel-toll-tool: ";
  try {
    // Only the names and lines of input in a diagnostic can hold a control character.
    line += printable_text(fmt::vformat(format, args));
  } catch (...) {
    line += "(the diagnostic could not be formatted)";
  }
  line += '\n';
  // fwrite cannot throw, unlike fmt::print.
  erase_terminal_line();
  std::fwrite(line.data(), 1, line.size(), stderr);
  remove_temporary_files();
  // The toll file may still be read on other threads while the prices load: ending with exit
  // would destroy what they use under them.
  std::_Exit(static_cast<int>(ExitStatus::Fatal));
}
