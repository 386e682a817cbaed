/*
 * Checks that rebuilding tolls gives the same text and the same order of results for 1, 2, 3 and 8
 * threads. The expected text comes from rebuilding a copy one toll after another and writing it
 * whole. Each threaded run must then join its pieces into that very text.
 */
#include "matrices/toll_rebuild.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toll_file/toll_file.hpp"
#include "toll_file/toll_file_test_support.hpp"

namespace {

// A rebuild that gives each toll one matrix of its own, and its id as the outcome.
RebuiltToll rebuilt(Toll& toll) {
  Matrix matrix;
  matrix.friendly_name = "Car";
  // The matrix is square with one row and column for each section, so a toll's written size grows
  // with the square of its section count.
  matrix.matrix_prices.assign(toll.sections.size(),
                              std::vector<double>(toll.sections.size(), 0.25));
  toll.entry_exit_matrix = {matrix};
  return RebuiltToll{.outcome = {.toll_id = toll.toll_id}};
}

TEST(RebuildTollsTest, HandsOnAndWritesTheSameForEveryNumberOfThreads) {
  const std::variant<TollFile, TollFileError> loaded =
      parse(generate_toll_file(300, false, 3).text);
  ASSERT_TRUE(std::holds_alternative<TollFile>(loaded)) << description_of(loaded);
  const TollFile& generated = std::get<TollFile>(loaded);
  // A few tolls, down to one, and tolls larger than a chunk.
  TollFile large = generated;
  large.tolls.resize(3);
  // JSON writes each backslash as two, so this one toll takes more than 6,000,000 bytes of output.
  large.tolls[1].polyline.assign(3'000'000, '\\');
  for (const TollFile& original :
       {generated, TollFile{.tolls = {generated.tolls[7]}}, large, TollFile{}}) {
    TollFile expected = original;
    std::vector<std::string> ids;
    for (Toll& toll : expected.tolls) {
      (void)rebuilt(toll);
      ids.push_back(toll.toll_id);
    }
    const std::string whole = toll_file_to_json(expected);
    for (const std::uint32_t threads : {1U, 2U, 3U, 8U}) {
      TollFile toll_file = original;
      std::vector<std::string> handed_on;
      std::string text;
      const RebuildEnd end = rebuild_tolls(
          toll_file, rebuilt,
          [&](const Toll& toll, RebuiltToll& toll_rebuilt) {
            EXPECT_EQ(toll.toll_id, toll_rebuilt.outcome.toll_id);
            // The list has no lock, so this callback must not run on two threads at once. The
            // comparison with `ids` also needs it called in file order.
            handed_on.push_back(toll.toll_id);
          },
          [&](std::string_view piece) { text += piece; }, JobCount{.threads = threads});
      const std::string run =
          std::to_string(original.tolls.size()) + " tolls, " + std::to_string(threads) + " threads";
      EXPECT_EQ(end.out_of_memory, OutOfMemory::No) << run;
      // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both texts on a failure, and they
      // can be megabytes long.
      EXPECT_TRUE(text == whole) << run;
      EXPECT_EQ(handed_on, ids) << run;
      // The matrices are released once written.
      for (const Toll& toll : toll_file.tolls) {
        EXPECT_TRUE(toll.entry_exit_matrix.empty()) << run;
      }
    }
  }
}

}  // namespace
