#include "prices/price_audit.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

TEST(PriceLoaderAuditTest, MergeAddsCountsAndAppendsErrorsInOrder) {
  PriceLoaderAudit first{.errors = {{"a.tsv", "", "one"}}, .cars = 2, .motorcycles = 1};
  const PriceLoaderAudit second{
      .errors = {{"b.tsv", "x", "two"}, {"c.tsv", "", "three"}}, .cars = 5, .motorcycles = 7};
  first.merge(second);
  EXPECT_EQ(first.cars, 7u);
  EXPECT_EQ(first.motorcycles, 8u);
  ASSERT_EQ(first.errors.size(), 3u);
  EXPECT_EQ(first.errors[1].message, "two");
  EXPECT_EQ(first.errors[2].message, "three");
  EXPECT_EQ(second.errors.size(), 2u);
}

TEST(PriceLoaderAuditTest, PrintsCountsThenErrorsWithoutFinalLineEnd) {
  EXPECT_EQ(fmt::format("{}", PriceLoaderAudit{}), "Loaded 0 cars and 0 motorcycles");
  const PriceLoaderAudit audit{
      .errors = {{"2023-1,2,3,4.tsv", "A\tB\tx\t1", "Invalid line A\tB\tx\t1 for Car"},
                 {"2024.tsv", "", "Invalid line length"}},
      .cars = 3,
      .motorcycles = 4};
  EXPECT_EQ(fmt::format("{}", audit),
            "Loaded 3 cars and 4 motorcycles\n"
            "Errors:\n"
            "\t2023-1,2,3,4.tsv:A\tB\tx\t1: Invalid line A\tB\tx\t1 for Car\n"
            "\t2024.tsv:: Invalid line length");
}
