/*
 * Maps cells to fills in two matching ways: `cell_fill` gives the colour itself, `fill_index` a
 * position that `fill_at` turns into the same colour. The positions run through the price buckets,
 * then obsolete, missing and same station, so all three functions must change together.
 */
#include "html/colour_scale.hpp"

#include <algorithm>

PriceScale price_scale_of(const DrawnToll& toll) {
  PriceScale scale;
  for (const DrawnMatrix& matrix : toll.matrices) {
    for (const Cell& cell : matrix.cells) {
      if (static_cast<CellFinding::Kind>(cell.kind) != CellFinding::Kind::Current) {
        continue;
      }
      // The first current price sets both ends; otherwise the initial 0 would stay the lowest.
      if (!scale.any) {
        scale = {.lowest = cell.price, .highest = cell.price, .any = true};
      }
      scale.lowest = std::min(scale.lowest, cell.price);
      scale.highest = std::max(scale.highest, cell.price);
    }
  }
  return scale;
}

std::string_view cell_fill(const Cell& cell, const PriceScale& scale) {
  switch (static_cast<CellFinding::Kind>(cell.kind)) {
    case CellFinding::Kind::Current:
      // The bucket is always a valid index: from 100 to 199, price 199 gives 99 * size / 100.
      return price_colours[scale.bucket(cell.price)];
    case CellFinding::Kind::Obsolete:
      return obsolete_fill;
    case CellFinding::Kind::Missing:
      return missing_colour;
    case CellFinding::Kind::SameStation:
      break;
  }
  return same_station_colour;
}

std::string_view fill_at(std::size_t index) {
  if (index < price_colours.size()) {
    return price_colours[index];
  }
  const std::size_t rest = index - price_colours.size();
  return rest == 0 ? obsolete_fill : rest == 1 ? missing_colour : same_station_colour;
}

std::size_t fill_index(const Cell& cell, const PriceScale& scale) {
  switch (static_cast<CellFinding::Kind>(cell.kind)) {
    case CellFinding::Kind::Current:
      return scale.bucket(cell.price);
    case CellFinding::Kind::Obsolete:
      return price_colours.size();
    case CellFinding::Kind::Missing:
      return price_colours.size() + 1;
    case CellFinding::Kind::SameStation:
      break;
  }
  return price_colours.size() + 2;
}
