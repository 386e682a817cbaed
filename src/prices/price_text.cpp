#include "prices/price_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower_word[i]) {
      return false;
    }
  }
  return true;
}

// True when `text` (its sign already removed) is digits with an optional "." and fraction,
// at least one digit in all, then an optional exponent. Sets `decimal_magnitude` to the power
// of ten of the first significant digit, plus one, as far as it fits.
bool is_decimal_number(std::string_view text, long long& decimal_magnitude) {
  std::size_t i = 0;
  std::size_t digits = 0;
  long long integer_digits = 0;
  long long leading_fraction_zeros = 0;
  bool significant = false;
  while (i < text.size() && is_digit(text[i])) {
    if (text[i] != '0' || significant) {
      significant = true;
      ++integer_digits;
    }
    ++digits;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      if (!significant) {
        if (text[i] == '0') {
          ++leading_fraction_zeros;
        } else {
          significant = true;
        }
      }
      ++digits;
      ++i;
    }
  }
  if (digits == 0) {
    return false;
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative = text[i] == '-';
      ++i;
    }
    if (i == text.size()) {
      return false;
    }
    while (i < text.size() && is_digit(text[i])) {
      if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (text[i] - '0');
      }
      ++i;
    }
    if (negative) {
      exponent = -exponent;
    }
  }
  if (i != text.size()) {
    return false;
  }
  decimal_magnitude = (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
  return true;
}

// Reads `text` in the price syntax as a double; nothing when it is not such a number.
std::optional<double> read_price_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(text, "nan")) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  long long decimal_magnitude = 0;
  if (!is_decimal_number(text, decimal_magnitude)) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too small reads as zero; too large as infinity.
    value = decimal_magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::uint16_t> hundredths(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 0) {
    return std::nullopt;
  }
  const double rounded = std::round(*value * 100.0);
  if (rounded > 65535.0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(rounded);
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
  return hundredths(read_price_number(with_points));
}

std::optional<std::uint16_t> parse_price_point_only(std::string_view text) {
  if (std::optional<std::uint16_t> price; read_plain_price(text, DecimalComma::NotANumber, price)) {
    return price;
  }
  return hundredths(read_price_number(text));
}
