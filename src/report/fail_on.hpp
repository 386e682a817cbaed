#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The kinds of finding that make a finished run end with status 1 (--fail-on).
struct FailOn {
  bool errors = false;     // loader errors in the audit
  bool missing = false;    // missing prices
  bool obsolete = false;   // obsolete prices
  bool unmatched = false;  // stations that match no price station (check-stations)
  bool operator==(const FailOn&) const = default;
};

// How many of each such finding a run made.
struct FindingCounts {
  std::uint64_t loader_errors = 0;
  std::uint64_t missing = 0;
  std::uint64_t obsolete = 0;
  std::uint64_t unmatched = 0;  // distinct normal forms
};

// The line that ends a run which found any kind that `fail_on` asks for, without its line end:
// "trel-toll-tool: failing on 1 loader errors, 6 missing prices, 4 obsolete prices", naming
// each kind asked for with its count, zero included, in the order errors, missing, obsolete,
// unmatched ("2 unmatched stations"). Nothing when none of the kinds asked for was found.
[[nodiscard]] std::optional<std::string> fail_on_message(const FindingCounts& counts,
                                                         const FailOn& fail_on);
