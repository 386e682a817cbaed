/*
 * Checks that merging one loader audit into another adds the counts of both vehicles and appends
 * its errors behind those already there, and that the audit merged in keeps its own errors.
 */
#include "prices/price_audit.hpp"

#include <gtest/gtest.h>

TEST(PriceLoaderAuditTest, MergeAddsCountsAndAppendsErrorsInOrder) {
  PriceLoaderAudit first{.errors = {{.file = "a.tsv"}}, .cars = 2, .motorcycles = 1};
  const PriceLoaderAudit second{
      .errors = {{.file = "b.tsv", .line = "x"}, {.file = "c.tsv"}}, .cars = 5, .motorcycles = 7};
  first.merge(second);
  EXPECT_EQ(first.cars, 7u);
  EXPECT_EQ(first.motorcycles, 8u);
  ASSERT_EQ(first.errors.size(), 3u);
  EXPECT_EQ(first.errors[1].file, "b.tsv");
  EXPECT_EQ(first.errors[2].file, "c.tsv");
  EXPECT_EQ(second.errors.size(), 2u);
}
