#include "stations/edit_distance.hpp"

#include <algorithm>
#include <array>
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
  // Station names are short: their rows fit on the stack.
  constexpr std::size_t short_width = 64;
  std::array<int, 3 * short_width> short_cells;
  std::vector<int> long_cells;
  int* cells = short_cells.data();
  if (width > short_width) {
    long_cells.resize(3 * width);
    cells = long_cells.data();
  }
  std::fill(cells, cells + 3 * width, over);
  int* before = cells;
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
    // The row still holds the one before last: mark the cells just outside the band, which
    // this row and the next one read.
    row[0] = i <= limit ? i : over;
    row[low - 1] = low > 1 ? over : row[0];
    row[high + 1] = over;
    int row_best = row[0];
    for (int j = low; j <= high; ++j) {
      const auto at = [](std::string_view text, int index) {
        return text[static_cast<std::size_t>(index)];
      };
      const int substitution = last[j - 1] + (at(a, i - 1) == at(b, j - 1) ? 0 : 1);
      int cell = std::min({substitution, last[j] + 1, row[j - 1] + 1});
      if (i > 1 && j > 1 && at(a, i - 1) == at(b, j - 2) && at(a, i - 2) == at(b, j - 1)) {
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
