#include "prices/price_text.hpp"

#include <cstddef>
#include <string>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of `text`, taken off it.
std::string_view take_digits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && is_digit(text[count])) {
    ++count;
  }
  const std::string_view digits = text.substr(0, count);
  text.remove_prefix(count);
  return digits;
}

// Reads `text` in the general price syntax as whole hundredths, exactly, with halves rounded
// away from zero ("1.005" gives 101): an optional sign, digits with an optional "." and fraction,
// at least one digit in all, then an optional exponent. Nothing when it is no such number
// (infinity and NaN included), or is below zero, or rounds to more than 655.35.
std::optional<std::uint16_t> read_decimal_hundredths(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::string_view integer = take_digits(text);
  std::string_view fraction;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    fraction = take_digits(text);
  }
  if (integer.empty() && fraction.empty()) {
    return std::nullopt;
  }
  long long exponent = 0;
  if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
    text.remove_prefix(1);
    bool negative_exponent = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative_exponent = text.front() == '-';
      text.remove_prefix(1);
    }
    const std::string_view digits = take_digits(text);
    if (digits.empty()) {
      return std::nullopt;
    }
    // Past a billion, the value is zero or far too large whatever the digits.
    for (const char c : digits) {
      if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (c - '0');
      }
    }
    if (negative_exponent) {
      exponent = -exponent;
    }
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  // The digits of integer and fraction as one run; digit i stands for 10 to the power
  // `integer.size() + 1 - i + exponent` hundredths.
  const auto digit = [&](long long i) {
    const auto index = static_cast<std::size_t>(i);
    return index < integer.size() ? integer[index] - '0' : fraction[index - integer.size()] - '0';
  };
  const auto count = static_cast<long long>(integer.size() + fraction.size());
  long long first = 0;
  while (first < count && digit(first) == 0) {
    ++first;
  }
  if (first == count) {
    return 0;  // zero, whatever its sign
  }
  if (negative) {
    return std::nullopt;
  }
  const long long units_place = static_cast<long long>(integer.size()) + 1 + exponent;
  // A first significant digit worth 10^5 hundredths or more is above 655.35.
  if (units_place - first >= 5) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (long long i = first; i <= units_place; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(i < count ? digit(i) : 0);
  }
  // The digit worth a tenth of a hundredth decides the rounding; those after it cannot.
  const long long rounding_place = units_place + 1;
  if (rounding_place >= first && rounding_place < count && digit(rounding_place) >= 5) {
    ++value;
  }
  if (value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Whether a decimal comma counts as a decimal point.
enum class DecimalComma { Point, NotANumber };

// Prices as they are nearly always written, digits with an optional "+" and at most two
// decimals ("12,50", "7.2", "3"), read exactly and without floating point. Sets `price` and
// returns true for such a text; returns false for any other, which the general rule reads.
bool read_plain_price(std::string_view text, DecimalComma comma,
                      std::optional<std::uint16_t>& price) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') {
    ++i;
  }
  std::uint32_t value = 0;
  const std::size_t integer_start = i;
  // Seven digits cannot overflow below; more take the general path.
  while (i < text.size() && is_digit(text[i]) && i - integer_start < 7) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  if (i == integer_start) {
    return false;
  }
  std::uint32_t decimals = 0;
  if (i < text.size() && (text[i] == '.' || (text[i] == ',' && comma == DecimalComma::Point))) {
    ++i;
    while (i < text.size() && is_digit(text[i]) && decimals < 2) {
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++decimals;
      ++i;
    }
  }
  if (i != text.size()) {
    return false;
  }
  for (; decimals < 2; ++decimals) {
    value *= 10;
  }
  // Exact hundredths: rounding has nothing to do, and the limit is the same.
  price = value > 65535 ? std::nullopt : std::optional<std::uint16_t>(value);
  return true;
}

}  // namespace

std::optional<std::uint16_t> parse_price(std::string_view text) {
  if (std::optional<std::uint16_t> price; read_plain_price(text, DecimalComma::Point, price)) {
    return price;
  }
  std::string with_points(text);
  for (char& c : with_points) {
    if (c == ',') {
      c = '.';
    }
  }
  return read_decimal_hundredths(with_points);
}

std::optional<std::uint16_t> parse_price_point_only(std::string_view text) {
  if (std::optional<std::uint16_t> price; read_plain_price(text, DecimalComma::NotANumber, price)) {
    return price;
  }
  return read_decimal_hundredths(text);
}
