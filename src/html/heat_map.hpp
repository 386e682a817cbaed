#pragma once

#include <cstdint>

#include "html/colour_scale.hpp"
#include "html/drawn_tolls.hpp"
#include "html/page_content.hpp"
#include "html/page_writer.hpp"

// How a heat map is drawn: labelled cells with hover text each, small cells with station
// labels and a hover text per row, or tiny cells with a hover text per row only.
enum class HeatMapForm : std::uint8_t { Labelled, Small, Tiny };

// Writes to `page` the heat map of `matrix`, one of the matrices of `toll`, one of the tolls of
// `drawn`, in `form`: rows are entry stations, columns exit stations, the current prices shaded
// by `scale`; changed cells marked, and the labels (or, in tiny cells, the marks) of unmatched
// stations.
void write_heat_map(PageWriter& page, const DrawnTolls& drawn, const DrawnToll& toll,
                    const DrawnMatrix& matrix, HeatMapForm form, const PriceScale& scale);
