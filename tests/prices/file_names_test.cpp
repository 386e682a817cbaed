/*
 * Checks the year read from the first four bytes of a price file's name. read_price_file_year
 * returns a variant: a year, which is 2019 when the bytes form no number, or a PriceFileError when
 * the name cannot be cut after four bytes.
 */
#include "prices/file_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "prices/price_test_support.hpp"

TEST(PriceFileYearTest, TakesYearFromFirstFourBytes) {
  struct Case {
    std::string_view name;
    std::uint16_t year;
  };
  const Case cases[] = {
      {"2023-1,2,3,4.tsv", 2023},
      {"+202-1,2,3,4.tsv", 202},
      {"abcd.tsv", 2019},
      {"23-1,2,3,4.tsv", 2019},
      {"2024", 2024},
      {"0042.tsv", 42},
      {"20é.tsv", 2019},
      {"+-12.tsv", 2019},
      {"9999x", 9999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_price_file_year(c.name), (std::variant<std::uint16_t, PriceFileError>(c.year)))
        << "file name: " << c.name;
  }
}

TEST(PriceFileYearTest, RefusesANameTooShortOrCutInsideACharacter) {
  struct Case {
    std::string_view name;
    std::string_view problem;
  };
  const Case cases[] = {
      {"abc", "the file name is shorter than four bytes, it cannot carry a year"},
      {"abc\xC3\xA9.tsv", "the file name has a character across its fourth and fifth bytes"},
  };
  // The whole error is compared, so every field other than the message must keep its default
  // value.
  for (const Case& c : cases) {
    EXPECT_EQ(read_price_file_year(c.name), (std::variant<std::uint16_t, PriceFileError>(
                                                PriceFileError{.message = std::string(c.problem)})))
        << "file name: " << c.name;
  }
}
