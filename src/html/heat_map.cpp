/*
 * Draws one matrix as a square picture, written to the page in order: opening and counts, station
 * labels, cells, then marks. The labelled form writes an element with its own hover text for each
 * cell; the small and tiny forms join neighbouring cells of one fill into path data, one path for
 * each fill, with a hover text for each row. Cells and marks are placed in units of one cell,
 * column first, while labels are placed in pixels. The matrix must already hold its n * n cells,
 * which are read without a size check.
 */
#include "html/heat_map.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "html/html_template.hpp"
#include "html/html_text.hpp"

namespace {

std::string_view form_text(HeatMapForm form) {
  switch (form) {
    case HeatMapForm::Labelled:
      return "labelled";
    case HeatMapForm::Small:
      return "small";
    case HeatMapForm::Tiny:
      break;
  }
  return "tiny";
}

// The number of characters of UTF-8 `text`.
std::size_t character_count(std::string_view text) {
  // In UTF-8 each byte after a character's first has the form 10xxxxxx, so counting the other
  // bytes counts characters: "É" takes two bytes and counts once.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The most characters of a station's name that a heat map's label shows: a longer name is cut,
// and its hover texts still give it whole. The labels' margin grows with the longest label.
constexpr std::size_t label_characters = 60;

// `name` as a heat map's label: its first `label_characters` characters, and "…" when it has
// more.
std::string_view label_text(std::string_view name, std::string& cut) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if ((static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) {
      continue;
    }
    // Reached only at the first byte of a 61st character, so the cut never splits a character, and
    // a name of exactly 60 is returned whole.
    if (characters == label_characters) {
      cut.assign(name.substr(0, at));
      cut += "…";
      // This result views `cut`, so it holds only until the caller reuses that string; an uncut
      // name is a view of the name itself.
      return cut;
    }
    ++characters;
  }
  return name;
}

// Writes a heat map, a piece at a time.
class HeatMapWriter {
 public:
  HeatMapWriter(PageWriter& page, const DrawnTolls& drawn) : page_(page), drawn_(drawn) {}

  void write(const DrawnToll& toll, const DrawnMatrix& matrix, HeatMapForm form,
             const PriceScale& scale);

 private:
  void write_station_labels(const DrawnToll& toll, int margin, int cell_px, int font_px);
  void write_labelled_cells(const DrawnToll& toll, const DrawnMatrix& matrix,
                            const PriceScale& scale);
  void write_small_cells(const DrawnToll& toll, const DrawnMatrix& matrix, const PriceScale& scale);
  void write_changed_marks(const DrawnToll& toll, const DrawnMatrix& matrix);
  void write_unmatched_marks(const DrawnToll& toll);

  PageWriter& page_;
  const DrawnTolls& drawn_;
};

void HeatMapWriter::write(const DrawnToll& toll, const DrawnMatrix& matrix, HeatMapForm form,
                          const PriceScale& scale) {
  const int cell_px = form == HeatMapForm::Labelled ? labelled_cell_px
                      : form == HeatMapForm::Small  ? small_cell_px
                                                    : tiny_cell_px;
  const int font_px = form == HeatMapForm::Labelled ? label_font_px : small_label_font_px;
  const auto n = static_cast<int>(toll.stations.size());
  // Room for the longest label, at a width per character that upper-case names do not pass.
  int margin = 2 * cell_px;
  // The tiny form has no labels and keeps a margin of two cells, in which `write_unmatched_marks`
  // draws.
  if (form != HeatMapForm::Tiny) {
    std::size_t longest = 0;
    std::string cut;
    for (std::size_t i = 0; i < toll.stations.size(); ++i) {
      // The 2 is for the "✗ " that `write_station_labels` puts before an unmatched name.
      longest = std::max(longest, character_count(label_text(toll.stations[i], cut)) +
                                      (toll.unmatched[i] ? 2 : 0));
    }
    // Each character gets 17/25 of the font size, multiplied first so that integer division loses
    // less than a pixel: 20 characters at 10 pixels need 136, and 10 more for spacing make 146.
    margin = static_cast<int>(longest) * font_px * 17 / 25 + 10;
  }
  const int size = margin + n * cell_px + 2;
  const VehicleCounts& counts = matrix.counts;
  page_.format(heat_map_start, vehicle_text(matrix.vehicle), counts.found, counts.obsolete,
               counts.missing, counts.changed, vehicle_text(matrix.vehicle), n, form_text(form),
               size, size, size, size);
  if (form != HeatMapForm::Tiny) {
    write_station_labels(toll, margin, cell_px, font_px);
  }
  page_.format(cells_start, margin, margin, cell_px);
  if (form == HeatMapForm::Labelled) {
    write_labelled_cells(toll, matrix, scale);
  } else {
    write_small_cells(toll, matrix, scale);
  }
  // Marks come after the cells because later shapes are painted over earlier ones.
  write_changed_marks(toll, matrix);
  if (form == HeatMapForm::Tiny) {
    write_unmatched_marks(toll);
  }
  page_.markup(cells_end);
  page_.markup(heat_map_end);
}

void HeatMapWriter::write_station_labels(const DrawnToll& toll, int margin, int cell_px,
                                         int font_px) {
  page_.format(axes_caption, font_px, margin - 4, margin - 4);
  page_.format(labels_start, font_px);
  // The baseline that centres a line of upper-case letters on its cell.
  const int centre = (cell_px * 10 + font_px * 7) / 20;
  std::string cut;
  for (std::size_t i = 0; i < toll.stations.size(); ++i) {
    std::string name = toll.unmatched[i] ? "✗ " : "";
    name += html_text(label_text(toll.stations[i], cut));
    const std::string_view label_class = toll.unmatched[i] ? "unmatched" : "station";
    // `centre` is half a cell plus 0.35 of the font size, rounded down: a cell of 14 and a font of
    // 10 give 10. With a margin of 100, station 3 is then at 152, a position used down the rows
    // and across the columns alike.
    const int at = margin + static_cast<int>(i) * cell_px + centre;
    page_.format(row_label, label_class, margin - 3, at, name);
    page_.format(column_label, label_class, at, margin - 3, name);
  }
  page_.markup(labels_end);
}

void HeatMapWriter::write_labelled_cells(const DrawnToll& toll, const DrawnMatrix& matrix,
                                         const PriceScale& scale) {
  const std::size_t n = toll.stations.size();
  // `previous` is sorted by cell place and the loops visit cells in the same order, so one pass
  // over both lists finds every previous price without searching.
  auto previous = matrix.previous.begin();
  TextBuffer title(std::size_t{256});
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t column = 0; column < n; ++column) {
      const std::size_t at = row * n + column;
      const Cell& cell = matrix.cells[at];
      title.clear();
      append_isolated_text(title, toll.stations[row]);
      title.put(" → ");
      append_isolated_text(title, toll.stations[column]);
      title.put(": ");
      switch (static_cast<CellFinding::Kind>(cell.kind)) {
        case CellFinding::Kind::SameStation:
          title.put("same station");
          break;
        case CellFinding::Kind::Missing:
          title.put("missing");
          break;
        case CellFinding::Kind::Current:
        case CellFinding::Kind::Obsolete:
          append_price_text(title, cell.price);
          // The price just written is followed by " obsolete" or nothing, then the year and the
          // price file in brackets.
          title.format("{} ({}, ",
                       static_cast<CellFinding::Kind>(cell.kind) == CellFinding::Kind::Obsolete
                           ? " obsolete"
                           : "",
                       cell.year);
          append_isolated_text(title, drawn_.source(cell.source));
          title.put(')');
          break;
      }
      // Skips entries for cells already passed; one for a later cell stays until the loop gets
      // there.
      while (previous != matrix.previous.end() && previous->first < at) {
        ++previous;
      }
      if (previous != matrix.previous.end() && previous->first == at) {
        title.format("; previous {:.2f}", previous->second);
      }
      page_.format(labelled_cell_start, column, row, cell_fill(cell, scale));
      page_.markup(title.view());
      page_.markup(labelled_cell_end);
    }
  }
}

void HeatMapWriter::write_small_cells(const DrawnToll& toll, const DrawnMatrix& matrix,
                                      const PriceScale& scale) {
  const std::size_t n = toll.stations.size();
  // One buffer for each fill, at the place that `fill_index` gives, so that each colour is written
  // once however scattered its cells are.
  std::vector<TextBuffer> runs;
  runs.reserve(fill_count);
  for (std::size_t fill = 0; fill < fill_count; ++fill) {
    runs.emplace_back(std::size_t{1024});
  }
  for (std::size_t row = 0; row < n; ++row) {
    std::size_t column = 0;
    while (column < n) {
      const std::size_t fill = fill_index(matrix.cells[row * n + column], scale);
      std::size_t end = column + 1;
      // Extends the run while the fill stays the same, within the row only. Columns 3 to 5 of row
      // 2 give "M3 2.5h3": start at column 3, half-way down row 2, and draw three cells to the
      // right.
      while (end < n && fill_index(matrix.cells[row * n + end], scale) == fill) {
        ++end;
      }
      runs[fill].format("M{} {}.5h{}", column, row, end - column);
      column = end;
    }
  }
  for (std::size_t fill = 0; fill < fill_count; ++fill) {
    // A fill that no cell uses gets no path.
    if (runs[fill].size() > 0) {
      page_.format(cell_runs, fill_at(fill), runs[fill].view());
    }
  }
  // One hover text a row, over the row's cells.
  for (std::size_t row = 0; row < n; ++row) {
    VehicleCounts counts;
    for (std::size_t column = 0; column < n; ++column) {
      const Cell& cell = matrix.cells[row * n + column];
      const auto kind = static_cast<CellFinding::Kind>(cell.kind);
      counts.obsolete += kind == CellFinding::Kind::Obsolete ? 1 : 0;
      counts.missing += kind == CellFinding::Kind::Missing ? 1 : 0;
      // `changed` is 0 or 1, so adding it counts the changed cells.
      counts.changed += cell.changed;
    }
    page_.format(row_target_start, row, n);
    page_.isolated_text(toll.stations[row]);
    page_.format(" → every exit: {} obsolete, {} missing, {} changed", counts.obsolete,
                 counts.missing, counts.changed);
    page_.markup(row_target_end);
  }
}

void HeatMapWriter::write_changed_marks(const DrawnToll& toll, const DrawnMatrix& matrix) {
  if (matrix.previous.empty()) {
    return;
  }
  const std::size_t n = toll.stations.size();
  TextBuffer edges(std::size_t{1024});
  TextBuffer faces(std::size_t{1024});
  for (const auto& [at, old_price] : matrix.previous) {
    // Place 13 of 5 stations is column 3, row 2, and gives "M3.3 2.5h.4". The face starts at 3.32
    // and is .36 long, so both are centred on 3.5 and the edge shows .02 beyond the face at each
    // end.
    edges.format("M{}.3 {}.5h.4", at % n, at / n);
    faces.format("M{}.32 {}.5h.36", at % n, at / n);
  }
  page_.format(changed_marks, edges.view(), faces.view());
}

void HeatMapWriter::write_unmatched_marks(const DrawnToll& toll) {
  TextBuffer marks(std::size_t{1024});
  for (std::size_t i = 0; i < toll.stations.size(); ++i) {
    if (toll.unmatched[i]) {
      // Station 4 gives "M-1.6 4.5h1M4.5 -1.6v1": a dash left of its row and one above its column,
      // each from -1.6 to -0.6 and so inside the two-cell margin.
      marks.format("M-1.6 {0}.5h1M{0}.5 -1.6v1", i);
    }
  }
  if (marks.size() > 0) {
    page_.format(unmatched_marks, marks.view());
  }
}

}  // namespace

void write_heat_map(PageWriter& page, const DrawnTolls& drawn, const DrawnToll& toll,
                    const DrawnMatrix& matrix, HeatMapForm form, const PriceScale& scale) {
  HeatMapWriter(page, drawn).write(toll, matrix, form, scale);
}
