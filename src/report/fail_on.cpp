/*
 * Turns a run's counts and the kinds asked for into its closing line, or into nothing when each of
 * those kinds has a count of zero.
 */
#include "report/fail_on.hpp"

#include <fmt/format.h>

std::optional<std::string> fail_on_message(const FindingCounts& counts, const FailOn& fail_on) {
  const bool failing =
      (fail_on.errors && counts.loader_errors > 0) || (fail_on.missing && counts.missing > 0) ||
      (fail_on.obsolete && counts.obsolete > 0) || (fail_on.unmatched && counts.unmatched > 0);
  if (!failing) {
    return std::nullopt;
  }
  std::string message = "trel-toll-tool: failing on ";
  // Empty before the first kind only; `add` then sets the comma, whichever kind came first.
  const char* separator = "";
  const auto add = [&](std::uint64_t count, std::string_view kind) {
    message += fmt::format("{}{} {}", separator, count, kind);
    separator = ", ";
  };
  if (fail_on.errors) {
    add(counts.loader_errors, "loader errors");
  }
  if (fail_on.missing) {
    add(counts.missing, "missing prices");
  }
  if (fail_on.obsolete) {
    add(counts.obsolete, "obsolete prices");
  }
  if (fail_on.unmatched) {
    add(counts.unmatched, "unmatched stations");
  }
  return message;
}
