#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads the price text of a price file ("12,50" or "12.50", in currency units) as hundredths,
// read exactly from the decimal text and rounded to the nearest, halves away from zero ("1.005"
// gives 101). Gives no price when the text is not a number, or is negative, not finite, or
// above 655.35.
[[nodiscard]] std::optional<std::uint16_t> parse_price(std::string_view text);
// The same without turning decimal commas into points: "1,20" gives no price.
[[nodiscard]] std::optional<std::uint16_t> parse_price_point_only(std::string_view text);
