/*
 * Pins how a price text becomes a whole number of hundredths from 0 to 65535, the range of 16
 * bits, or nullopt when it is malformed, negative or too large. Tables of cases try rounding,
 * signs, exponents and broken texts, and a loop goes through the whole range in the plain
 * spellings. parse_price takes a point or a comma before the decimals, parse_price_point_only just
 * the point.
 */
#include "prices/price_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

TEST(ParsePriceTest, ReadsHundredthsRoundedToTheNearest) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> hundredths;
  };
  // A half rounds up and the range is checked after rounding: 655.345 is 65534.5 hundredths and
  // gives 65535, while 655.355 would give 65536 and is refused. The exponent is applied before
  // rounding, so 0.00005e2 is 0.005 and gives 1. A minus sign is accepted on a zero alone:
  // -0.000e5 gives 0, but -0.001 is refused although it would round to 0. An exponent too long for
  // a machine integer still has to give 0 when it is negative.
  const Case cases[] = {
      {"12,50", 1250},
      {"19.99", 1999},
      {"0,53", 53},
      {"2,10", 210},
      {"655.35", 65535},
      {"0", 0},
      {"-0", 0},
      {"+1.5", 150},
      {"3", 300},
      {".5", 50},
      {"5.", 500},
      {"1.5e1", 1500},
      {"15E-1", 150},
      {"0.004", 0},
      {"0.005", 1},
      // Read from the decimal text, not through binary fractions: each of these lies just
      // below the half in a double.
      {"1.005", 101},
      {"0.015", 2},
      {"2.675", 268},
      {"1.125", 113},
      {"655.345", 65535},
      {"655.3549999999999999999999", 65535},
      {"655.355", std::nullopt},
      {"1.00499999999999999999999999", 100},
      {"1005e-3", 101},
      {"0.0000000000000000000000000000000000000000000000001005e49", 101},
      {"100500000000000000000000000000000000000000000000000e-50", 101},
      {"0.00005e2", 1},
      {"0.0000499e2", 0},
      {"1e-1000000000000000000000", 0},
      {"-0.000e5", 0},
      {"-0.001", std::nullopt},
      {"-1e-400", std::nullopt},
      {"1e4", std::nullopt},
      {"6.5535e2", 65535},
      {"1e-400", 0},
      {"655.36", std::nullopt},
      {"1000", std::nullopt},
      {"1e400", std::nullopt},
      {"-3", std::nullopt},
      {"-0.01", std::nullopt},
      {"nan", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"", std::nullopt},
      {"12.5 ", std::nullopt},
      {" 12.5", std::nullopt},
      {"1.234,5", std::nullopt},
      {"1,2,3", std::nullopt},
      {"€5", std::nullopt},
      {"abc", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"++1", std::nullopt},
      {"infinit", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_price(c.text), c.hundredths) << "price text: " << c.text;
  }
}

TEST(ParsePriceTest, WithPointOnlyTakesNoDecimalComma) {
  EXPECT_EQ(parse_price_point_only("1.20"), 120);
  EXPECT_EQ(parse_price_point_only("1,20"), std::nullopt);
}

TEST(ParsePriceTest, ReadsEveryPriceWithUpToTwoDecimalsExactly) {
  // Goes 65 amounts past the largest price, 65535, to check that they are refused.
  for (std::uint32_t hundredths = 0; hundredths <= 65600; ++hundredths) {
    const std::string units = std::to_string(hundredths / 100);
    // Adding 100 and cutting the first digit keeps a leading zero: 5 becomes 105, then "05".
    const std::string cents = std::to_string(hundredths % 100 + 100).substr(1);
    const std::optional<std::uint16_t> expected =
        hundredths > 65535 ? std::nullopt : std::optional<std::uint16_t>(hundredths);
    for (const char separator : {'.', ','}) {
      const std::string text = units + separator + cents;
      ASSERT_EQ(parse_price(text), expected) << text;
      // Eight digits or more before the decimals go by the general rule: the same result.
      ASSERT_EQ(parse_price("0000000" + text), expected) << "0000000" << text;
    }
    ASSERT_EQ(parse_price_point_only(units + "." + cents), expected) << units << "." << cents;
    // An amount such as 1250 can drop its last zero: "12,5".
    if (hundredths % 10 == 0) {
      const std::string text = units + "," + cents.substr(0, 1);
      ASSERT_EQ(parse_price(text), expected) << text;
    }
    if (hundredths % 100 == 0) {
      ASSERT_EQ(parse_price(units), expected) << units;
      ASSERT_EQ(parse_price(units + "."), expected) << units << ".";
    }
  }
}

TEST(ParsePriceTest, ReadsOtherSpellingsByTheGeneralRule) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> hundredths;
  };
  // 12.346 is 1234.6 hundredths and rounds up to 1235; 99999999 is well formed but far out of
  // range; a sign alone has no digit to read.
  const Case cases[] = {{"+1,5", 150},
                        {"0012.50", 1250},
                        {"1e2", 10000},
                        {".5", 50},
                        {"-0", 0},
                        {"12.346", 1235},
                        {"00000000001.5", 150},
                        {"1,2,3", std::nullopt},
                        {"12.5 ", std::nullopt},
                        {"+", std::nullopt},
                        {"1.", 100},
                        {"", std::nullopt},
                        {"99999999", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_price(c.text), c.hundredths) << "price text: " << c.text;
  }
  // The point-only reading refuses the comma but still takes a leading plus sign.
  EXPECT_EQ(parse_price_point_only("1,5"), std::nullopt);
  EXPECT_EQ(parse_price_point_only("+7"), 700);
}
