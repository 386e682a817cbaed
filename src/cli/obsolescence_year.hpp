#pragma once

// The year that obsolescence is judged by when the command line names none.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Why the year cannot be had from SOURCE_DATE_EPOCH.
struct YearError {
  std::string message;  // names the variable, its value and the problem
};

// The UTC year of `source_date_epoch`, seconds since 1970-01-01 as the reproducible-builds
// convention has it, when that is given and not empty; else the UTC year of `now`. Returns why
// not when `source_date_epoch` is not a whole number of seconds or lies outside the years 1 to
// 9999.
[[nodiscard]] std::variant<std::uint16_t, YearError> default_obsolescence_year(
    std::optional<std::string_view> source_date_epoch, std::chrono::system_clock::time_point now);
