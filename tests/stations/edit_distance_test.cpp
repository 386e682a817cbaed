#include "stations/edit_distance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

TEST(EditDistanceTest, CountsTypingMistakesUpToTheLimit) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int limit;
    int mistakes;
  };
  const Case cases[] = {
      {"", "", 0, 0},
      {"VIENNE", "VIENNE", 0, 0},
      {"VIENNE", "VIENE", 2, 1},           // a letter left out
      {"BEAUNE", "BEAUNNE", 2, 1},         // a letter added
      {"ORANGE", "ORANGR", 2, 1},          // a letter changed
      {"MONTELIMAR", "MONTELIMRA", 2, 1},  // neighbours swapped
      {"CHATEAUCREUX", "CHATAEUCRUEX", 2, 2},
      {"KITTEN", "SITTING", 5, 3},
      {"CA", "ABC", 5, 3},  // a swapped pair is not changed again
      {"ABC", "", 5, 3},
      {"", "ABCD", 9, 4},
      {"VIENNE", "VALENCE", 1, 2},  // over the limit: the limit plus one
      {"AGDE", "SETE", 0, 1},
      {"SAINT ETIENNE", "", 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b, c.limit), c.mistakes)
        << c.a << " against " << c.b << ", limit " << c.limit;
    EXPECT_EQ(edit_distance(c.b, c.a, c.limit), c.mistakes)
        << c.b << " against " << c.a << ", limit " << c.limit;
  }
}

namespace {

// The whole table, without a band: what the banded count must agree with.
int reference_distance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) {
    for (std::size_t j = 0; j <= m; ++j) {
      if (i == 0 || j == 0) {
        d[i][j] = static_cast<int>(i + j);
        continue;
      }
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

}  // namespace

TEST(EditDistanceTest, AgreesWithTheWholeTableForEveryLimit) {
  // Short words over three letters meet every kind of mistake, often several in a row.
  std::uint64_t state = 7;
  const auto next_word = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::string word(static_cast<std::size_t>((state >> 33) % 8), 'A');
    for (char& c : word) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      c = static_cast<char>('A' + (state >> 33) % 3);
    }
    return word;
  };
  for (int pair = 0; pair < 3000; ++pair) {
    const std::string a = next_word();
    const std::string b = next_word();
    const int expected = reference_distance(a, b);
    for (int limit = 0; limit <= 4; ++limit) {
      ASSERT_EQ(edit_distance(a, b, limit), std::min(expected, limit + 1))
          << a << " against " << b << ", limit " << limit;
    }
  }
}
