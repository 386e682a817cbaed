/*
 * Checks the message for a run that fails because of its findings. There is one as soon as an
 * asked-for kind has a count above zero; it then lists the asked-for kinds with their counts and
 * leaves the others out. Otherwise the result is nullopt.
 */
#include "report/fail_on.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(FailOnMessageTest, NamesEachKindAskedForOnceAnyOfThemWasFound) {
  struct Case {
    // A label for failure messages; fail_on holds flags, so the order of asking does not reach the
    // message.
    std::string_view asked;
    FailOn fail_on;
    FindingCounts counts;
    std::optional<std::string> message;
  };
  // Three different counts, so that a number printed for the wrong kind shows.
  const FindingCounts all{.loader_errors = 1, .missing = 6, .obsolete = 4};
  const Case cases[] = {
      {"all",
       {.errors = true, .missing = true, .obsolete = true},
       all,
       "trel-toll-tool: failing on 1 loader errors, 6 missing prices, 4 obsolete prices"},
      {"obsolete, errors",
       {.errors = true, .obsolete = true},
       all,
       "trel-toll-tool: failing on 1 loader errors, 4 obsolete prices"},
      {"missing", {.missing = true}, all, "trel-toll-tool: failing on 6 missing prices"},
      // A kind asked for and not found is named with its zero once another one fails.
      {"missing, obsolete",
       {.missing = true, .obsolete = true},
       {.obsolete = 2},
       "trel-toll-tool: failing on 0 missing prices, 2 obsolete prices"},
      {"errors, nothing found", {.errors = true}, {.missing = 3, .obsolete = 3}, std::nullopt},
      {"nothing asked", {}, all, std::nullopt},
      {"unmatched",
       {.errors = true, .unmatched = true},
       {.unmatched = 2},
       "trel-toll-tool: failing on 0 loader errors, 2 unmatched stations"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail_on_message(c.counts, c.fail_on), c.message) << c.asked;
  }
}

}  // namespace
