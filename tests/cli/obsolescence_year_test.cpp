/*
 * Checks default_obsolescence_year, which picks a year from the text of SOURCE_DATE_EPOCH, or from
 * the current time if that is unset. The time is passed in as a fixed day, so the results do not
 * depend on the clock. The function returns a variant, and the two tests cover its sides: a year,
 * or a YearError with the message.
 */
#include "cli/obsolescence_year.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// 2026-03-01, 00:00 UTC.
const std::chrono::system_clock::time_point today =
    std::chrono::sys_days(std::chrono::year(2026) / std::chrono::March / 1);

}  // namespace

TEST(DefaultObsolescenceYearTest, TakesTheUtcYearOfSourceDateEpochElseOfToday) {
  struct Case {
    std::optional<std::string_view> epoch;
    std::uint16_t year = 0;
  };
  // The second before 1970 must give 1969, so the division into years rounds down and not toward
  // zero. The two longest plain numbers are the first second of year 1 and the last of year 9999.
  const Case cases[] = {
      {std::nullopt, 2026},
      {"", 2026},
      {"0", 1970},
      {"-1", 1969},
      {"1767225599", 2025},
      {"1767225600", 2026},  // the last and first second of a year
      {"-62135596800", 1},
      {"253402300799", 9999},
      {"00000000001767225600", 2026},
  };
  for (const Case& c : cases) {
    const auto year = default_obsolescence_year(c.epoch, today);
    const std::string shown = c.epoch ? std::string(*c.epoch) : "(unset)";
    ASSERT_TRUE(std::holds_alternative<std::uint16_t>(year)) << shown;
    EXPECT_EQ(std::get<std::uint16_t>(year), c.year) << shown;
  }
}

TEST(DefaultObsolescenceYearTest, RefusesWhatIsNotAWholeNumberOfSecondsInTheYears1To9999) {
  struct Case {
    std::string_view epoch;
    std::string message;
  };
  // Text that is no number and a number out of range get different messages. Twenty nines do not
  // fit in 64 bits but are still a number, so they are out of range; with an x behind them they
  // are not a number. The values 253402300800 and -62135596801 lie one second beyond the accepted
  // ends.
  const Case cases[] = {
      {"abc", "SOURCE_DATE_EPOCH=abc is not a whole number of seconds"},
      {"1767225600.5", "SOURCE_DATE_EPOCH=1767225600.5 is not a whole number of seconds"},
      {" 1767225600", "SOURCE_DATE_EPOCH= 1767225600 is not a whole number of seconds"},
      {"1767225600\n", "SOURCE_DATE_EPOCH=1767225600\n is not a whole number of seconds"},
      {"+1767225600", "SOURCE_DATE_EPOCH=+1767225600 is not a whole number of seconds"},
      {"1e9", "SOURCE_DATE_EPOCH=1e9 is not a whole number of seconds"},
      {"99999999999999999999x",
       "SOURCE_DATE_EPOCH=99999999999999999999x is not a whole number of seconds"},
      {"99999999999999999999",
       "SOURCE_DATE_EPOCH=99999999999999999999 is outside the years 1 to 9999"},
      {"-99999999999999999999",
       "SOURCE_DATE_EPOCH=-99999999999999999999 is outside the years 1 to 9999"},
      {"253402300800", "SOURCE_DATE_EPOCH=253402300800 is outside the years 1 to 9999"},
      {"-62135596801", "SOURCE_DATE_EPOCH=-62135596801 is outside the years 1 to 9999"},
      {"9223372036854775807",
       "SOURCE_DATE_EPOCH=9223372036854775807 is outside the years 1 to 9999"},
  };
  for (const Case& c : cases) {
    const auto year = default_obsolescence_year(c.epoch, today);
    ASSERT_TRUE(std::holds_alternative<YearError>(year)) << c.epoch;
    EXPECT_EQ(std::get<YearError>(year).message, c.message);
  }
}
