#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The findings that a run can be asked to fail on (--fail-on errors,missing,obsolete).
struct FailOn {
  bool errors = false;    // loader errors in the audit
  bool missing = false;   // prices missing from rebuilt matrices
  bool obsolete = false;  // obsolete prices in rebuilt matrices
};

// How many of each such finding a run made.
struct FindingCounts {
  std::uint64_t loader_errors = 0;
  std::uint64_t missing = 0;
  std::uint64_t obsolete = 0;
};

// The line that ends a run which found any kind that `fail_on` asks for, without its line end:
// "trel-toll-tool: failing on 1 loader errors, 6 missing prices, 4 obsolete prices", naming
// each kind asked for with its count, zero included, in that order. Nothing when none of the
// kinds asked for was found.
[[nodiscard]] std::optional<std::string> fail_on_message(const FindingCounts& counts,
                                                         const FailOn& fail_on);
