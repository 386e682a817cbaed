#pragma once

// How a heat map colours its cells: current prices shaded along one hue by price, from the
// toll's lowest to its highest, the problems and the same station each in a fill of their own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/html_template.hpp"
#include "html/page_content.hpp"

// The current prices of a toll's matrices, shaded from the lowest (bucket 0) to the highest.
struct PriceScale {
  std::uint16_t lowest = 0;
  std::uint16_t highest = 0;
  bool any = false;

  [[nodiscard]] std::size_t bucket(std::uint16_t price) const {
    if (highest == lowest) {
      return price_colours.size() / 2;
    }
    return std::size_t{static_cast<std::uint32_t>(price - lowest) * price_colours.size() /
                       (static_cast<std::uint32_t>(highest - lowest) + 1)};
  }
};

// The scale of the current prices of both matrices of `toll`; none when it has none.
[[nodiscard]] PriceScale price_scale_of(const DrawnToll& toll);

// The fill of a cell: a price bucket's colour, the hatching, or the colour of its kind.
[[nodiscard]] std::string_view cell_fill(const Cell& cell, const PriceScale& scale);

// The fills in the order in which a matrix of small cells draws them; `fill_index` gives a
// cell's place in it.
inline constexpr std::size_t fill_count = price_colours.size() + 3;
[[nodiscard]] std::string_view fill_at(std::size_t index);
[[nodiscard]] std::size_t fill_index(const Cell& cell, const PriceScale& scale);
