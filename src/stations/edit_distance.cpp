#include "stations/edit_distance.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

int edit_distance(std::string_view a, std::string_view b, int limit) {
  const auto n = static_cast<int>(a.size());
  const auto m = static_cast<int>(b.size());
  const int over = limit + 1;
  if (limit < 0 || n - m > limit || m - n > limit) {
    return std::max(over, 0);
  }
  // Three rows of the distance table: the one before last (for swaps), the last and this one.
  // Outside the band |i - j| <= limit every cell counts as `over`, which is where it ends up.
  const std::size_t width = static_cast<std::size_t>(m) + 2;
  std::vector<int> cells(3 * width, over);
  int* before = cells.data();
  int* last = before + width;
  int* row = last + width;
  for (int j = 0; j <= std::min(m, limit); ++j) {
    row[j] = j;
  }
  for (int i = 1; i <= n; ++i) {
    std::swap(before, last);
    std::swap(last, row);
    const int low = std::max(1, i - limit);
    const int high = std::min(m, i + limit);
    std::fill(row, row + width, over);
    row[0] = i <= limit ? i : over;
    int row_best = row[0];
    for (int j = low; j <= high; ++j) {
      const int substitution = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      int cell = std::min({substitution, last[j] + 1, row[j - 1] + 1});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cell = std::min(cell, before[j - 2] + 1);
      }
      row[j] = std::min(cell, over);
      row_best = std::min(row_best, row[j]);
    }
    if (row_best >= over) {
      return over;
    }
  }
  return row[m];
}
