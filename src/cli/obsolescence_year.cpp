#include "cli/obsolescence_year.hpp"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

namespace {

using Seconds = std::chrono::sys_seconds;

// The first and the last second of the years 1 to 9999.
constexpr Seconds first_second =
    std::chrono::sys_days(std::chrono::year(1) / std::chrono::January / 1);
constexpr Seconds last_second =
    std::chrono::sys_days(std::chrono::year(10000) / std::chrono::January / 1) -
    std::chrono::seconds(1);

std::uint16_t utc_year(Seconds time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  return static_cast<std::uint16_t>(static_cast<int>(std::chrono::year_month_day(day).year()));
}

}  // namespace

std::variant<std::uint16_t, YearError> default_obsolescence_year(
    std::optional<std::string_view> source_date_epoch, std::chrono::system_clock::time_point now) {
  if (!source_date_epoch || source_date_epoch->empty()) {
    return utc_year(std::chrono::floor<std::chrono::seconds>(now));
  }
  const std::string_view text = *source_date_epoch;
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (end != text.data() + text.size() ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    return YearError{fmt::format("SOURCE_DATE_EPOCH={} is not a whole number of seconds", text)};
  }
  // Checked before any calendar arithmetic, which would overflow far outside these years; a
  // whole number beyond 64 bits is far outside them too.
  if (error == std::errc::result_out_of_range ||
      seconds < first_second.time_since_epoch().count() ||
      seconds > last_second.time_since_epoch().count()) {
    return YearError{fmt::format("SOURCE_DATE_EPOCH={} is outside the years 1 to 9999", text)};
  }
  return utc_year(Seconds(std::chrono::seconds(seconds)));
}
