/*
 * Renders the whole HTML page in document order from the findings kept in memory and the tolls
 * chosen for drawing. Each step appends to one page writer, so the order of calls is the order of
 * the markup, and a tag opened by one template is often closed by a later one. Names of stations,
 * tolls and files are isolated on the way in, because the templates take their values as finished
 * HTML. The tolls table links to the heat map sections by toll index. Sections with labelled cells
 * are first rendered in memory, to measure them against the page's byte allowance.
 */
#include "html/page_sections.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/colour_scale.hpp"
#include "html/heat_map.hpp"
#include "html/html_template.hpp"
#include "html/html_text.hpp"

namespace {

// Writes the sections of the page from what the report kept.
class PageRenderer {
 public:
  // Keeps references only: the content, the drawn tolls and the writer must outlive the renderer.
  PageRenderer(const PageContent& content, const DrawnTolls& drawn, PageWriter& page)
      : content_(content), drawn_(drawn), page_(page) {}

  void write(const RunTotals& totals) {
    write_head();
    write_header();
    write_price_files();
    // check-prices reads no toll file: its page ends with the price files. check-stations
    // rebuilds nothing: its tolls have their stations and no matrices.
    if (content_.run && content_.run->toll_file) {
      write_tolls(totals);
      if (!checks_stations()) {
        write_heat_maps();
      }
    }
    page_.markup(page_end);
    page_.flush();
  }

 private:
  // False also when no run options were kept.
  [[nodiscard]] bool checks_stations() const {
    return content_.run && content_.run->command == Command::CheckStations;
  }
  void write_head();
  // The command and its toll file, as HTML: the toll file's name isolated for element content
  // (`in_markup`) or for the page's title.
  [[nodiscard]] std::string title(bool in_markup) const;
  void write_header();
  void write_price_files();
  // `listed` may hold fewer messages than `count`, which is the full number.
  void write_messages(std::string_view heading, std::string_view id,
                      const std::vector<std::string>& listed, std::size_t count);
  void write_tolls(const RunTotals& totals);
  void write_toll_row(const TollRow& toll);
  void write_unmatched_names(const std::vector<UnmatchedStation>& stations);
  void write_heat_maps();
  void write_legend();
  // `form` applies to both matrices of the toll.
  void write_toll_section(const DrawnToll& toll, HeatMapForm form);

  const PageContent& content_;
  const DrawnTolls& drawn_;
  PageWriter& page_;
};

void PageRenderer::write_head() {
  page_.markup(page_start);
  page_.markup("trel-toll-tool ");
  page_.markup(title(false));
  // Goes out through `markup`, not `format`: the braces of its CSS would be read as format fields.
  // It also closes the title element that `page_start` left open.
  page_.markup(page_styles);
  // Needs the open body that `page_styles` ends with. The pattern defined here is what
  // `obsolete_fill` refers to by its id, so without it obsolete swatches would lose their
  // hatching.
  page_.format(hatch_definition, obsolete_colour, obsolete_stripe_colour);
}

std::string PageRenderer::title(bool in_markup) const {
  if (!content_.run) {
    return "run";
  }
  std::string title(content_.command_name);
  if (content_.run->toll_file) {
    title += ' ';
    if (in_markup) {
      title += isolated(*content_.run->toll_file);
    } else {
      // The two isolating characters take three bytes each in UTF-8, so 8 more than the name
      // leaves room for both unless escapes lengthen it.
      TextBuffer name(content_.run->toll_file->size() + 8);
      append_isolated_text(name, *content_.run->toll_file);
      title += name.view();
    }
  }
  return title;
}

void PageRenderer::write_header() {
  const std::optional<RunOptions>& run = content_.run;
  page_.format(header_start, title(true));
  if (run) {
    page_.format(run_fact, "Command", content_.command_name);
    if (run->year) {
      page_.format(run_fact, "Obsolescence judged by",
                   fmt::format("{}: prices of earlier years are obsolete", *run->year));
    }
    page_.format(run_fact, "Price directory", isolated(run->price_directory));
  }
  // The toll file reported among the findings comes first; the one named in the run's options
  // stands in when none was reported. The output file below follows the same rule.
  std::optional<std::string> toll_file = content_.toll_file;
  if (!toll_file && run) {
    toll_file = run->toll_file;
  }
  if (toll_file) {
    // The number of tolls is added only when it is known, as in "name (120 tolls)".
    page_.format(run_fact, "Toll file",
                 content_.toll_count
                     ? fmt::format("{} ({} tolls)", isolated(*toll_file), *content_.toll_count)
                     : isolated(*toll_file));
  }
  std::optional<std::string> output = content_.output;
  if (!output && run) {
    output = run->output;
  }
  if (output) {
    page_.format(run_fact, "Rebuilt toll file", isolated(*output));
  }
  if (!content_.started_at.empty()) {
    page_.format(run_fact, "Run started", content_.started_at);
  }
  page_.markup(header_end);
}

void PageRenderer::write_price_files() {
  page_.markup(price_files_start);
  for (const PriceFileRow& file : content_.price_files) {
    // A file without a vehicle class of its own is listed as "both".
    page_.format(price_file_row, isolated(file.path), price_file_kind_name(file.kind),
                 file.vehicle ? vehicle_text(*file.vehicle) : std::string_view("both"), file.year,
                 file.stored_cars, file.stored_motorcycles);
  }
  page_.markup(price_files_table_end);
  write_messages("Loader messages", "loader-messages", content_.messages, content_.message_count);
  write_messages("Loader errors", "loader-errors", content_.audit_errors,
                 content_.audit_error_count);
  // Without stored counts the audit line is left out, while the two message lists above are still
  // written.
  if (content_.stored) {
    page_.format(audit, (*content_.stored)[0], (*content_.stored)[1], content_.kept,
                 content_.audit_error_count);
  }
  page_.markup(price_files_end);
}

void PageRenderer::write_messages(std::string_view heading, std::string_view id,
                                  const std::vector<std::string>& listed, std::size_t count) {
  // An empty list still gets its heading and its id, with "None." in place of the items.
  if (count == 0) {
    page_.format(no_messages, heading, id);
    return;
  }
  page_.format(messages_start, heading, count, id);
  for (const std::string& message : listed) {
    // A message is one line of its own, names and all.
    page_.format(message_item, isolated(message));
  }
  page_.markup(messages_end);
  // With 1200 messages counted and 1000 listed, the note says 200 more. The test also keeps the
  // unsigned subtraction from wrapping.
  if (count > listed.size()) {
    page_.format(messages_left_out, count - listed.size());
  }
}

void PageRenderer::write_tolls(const RunTotals& totals) {
  page_.markup(tolls_start);
  const VehicleTotals& car = totals.vehicles[0];
  const VehicleTotals& motorcycle = totals.vehicles[1];
  if (checks_stations()) {
    page_.format(station_totals_line, totals.tolls, totals.unmatched_stations,
                 totals.tolls_with_unmatched);
  } else {
    page_.format(totals_line, totals.tolls, totals.rebuilt, totals.skipped, car.found, car.obsolete,
                 car.missing, car.changed, motorcycle.found, motorcycle.obsolete,
                 motorcycle.missing, motorcycle.changed, totals.unmatched_stations,
                 totals.tolls_with_unmatched);
  }
  // Sorts pointers, so the rows are neither copied nor moved and the content stays in file order.
  std::vector<const TollRow*> ranked;
  ranked.reserve(content_.tolls.size());
  for (const TollRow& toll : content_.tolls) {
    ranked.push_back(&toll);
  }
  // Equal problem counts fall back to the file index, so the result does not depend on std::sort,
  // which is not stable.
  std::sort(ranked.begin(), ranked.end(), [](const TollRow* a, const TollRow* b) {
    return ranks_before(a->problems, a->index, *b);
  });
  page_.markup(checks_stations() ? station_table_start : toll_table_start);
  for (const TollRow* toll : ranked) {
    write_toll_row(*toll);
  }
  page_.markup(toll_table_end);
}

void PageRenderer::write_toll_row(const TollRow& toll) {
  const std::string id = isolated(toll.toll_id);
  if (checks_stations()) {
    // The row start leaves the last cell open for the names, and `toll_row_end` closes both the
    // cell and the row.
    page_.format(station_row_start, toll.problems > 0 ? "problem" : "", id, toll.stations);
    write_unmatched_names(toll.unmatched);
    page_.markup(toll_row_end);
    return;
  }
  // Problems win over the other classes: a skipped toll with unmatched stations is marked
  // "problem", not "skipped".
  const std::string_view row_class = toll.problems > 0 ? "problem" : toll.rebuilt ? "" : "skipped";
  const std::string rebuilt = toll.rebuilt ? "yes" : fmt::format("skipped: {} rules", toll.rules);
  // Only a drawn toll has a section to link to, so the `drawn` flags must be set before the page
  // is rendered; the content is const here. The index, not the toll id, forms the anchor, which
  // spares the id from having to be a valid one.
  page_.format(toll_row_start, row_class, toll.drawn ? fmt::format(toll_link, toll.index, id) : id,
               toll.stations, rebuilt);
  for (const VehicleCounts& counts : toll.vehicles) {
    // Four empty cells per vehicle class keep the unmatched stations of a skipped toll under their
    // own heading.
    if (!toll.rebuilt) {
      page_.markup(no_counts);
      continue;
    }
    // Obsolete and missing prices stand out wherever there are any.
    const auto problem_count = [&](std::uint32_t count) {
      if (count > 0) {
        page_.format(bad_count_cell, count);
      } else {
        page_.format(count_cell, count);
      }
    };
    page_.format(count_cell, counts.found);
    problem_count(counts.obsolete);
    problem_count(counts.missing);
    page_.format(count_cell, counts.changed);
  }
  page_.markup(unmatched_cell_start);
  write_unmatched_names(toll.unmatched);
  page_.markup(toll_row_end);
}

void PageRenderer::write_unmatched_names(const std::vector<UnmatchedStation>& stations) {
  bool first = true;
  for (const UnmatchedStation& station : stations) {
    if (!first) {
      page_.markup(", ");
    }
    first = false;
    page_.format(unmatched_name, isolated(station.normal_form));
    if (!station.suggestions.empty()) {
      std::string names;
      for (const std::string& suggestion : station.suggestions) {
        // The separator goes before each name but the first, giving "A, B" with each name isolated
        // on its own.
        names += names.empty() ? "" : ", ";
        names += isolated(suggestion);
      }
      page_.format(suggested_names, names);
    }
  }
}

void PageRenderer::write_heat_maps() {
  page_.markup(heat_maps_start);
  write_legend();
  page_.format(heat_map_count, drawn_.tolls().size(), drawn_.qualifying());
  // Left out are the tolls that qualify but were not chosen for drawing, so 180 qualifying and 150
  // drawn gives 30.
  if (drawn_.qualifying() > drawn_.tolls().size()) {
    page_.format(heat_maps_left_out, drawn_.qualifying() - drawn_.tolls().size());
  }
  // Hover text for every cell while the page's allowance lasts, for the tolls with the most
  // problems first: a toll is drawn so in memory, and in small cells once it does not fit.
  std::size_t labelled_bytes = 0;
  // Once false it stays false, even if a later, smaller toll would still fit: labelled sections
  // never resume after a small one.
  bool labelled = true;
  for (const DrawnToll& toll : drawn_.tolls()) {
    // A matrix too large for labels neither uses the allowance nor ends it for the tolls after it.
    if (toll.stations.size() > content_.limits.labelled_stations) {
      write_toll_section(toll, HeatMapForm::Tiny);
      continue;
    }
    if (labelled) {
      // The length of a section is known only once it is written, so a second renderer over the
      // same content writes it to a writer of its own. If it does not fit, that text is dropped
      // and the toll is written again in small cells. With an allowance of 28,000,000 bytes and
      // 27,900,000 used, a section of 150,000 is dropped, while one of exactly 100,000 still fits.
      PageWriter section(nullptr);
      PageRenderer(content_, drawn_, section).write_toll_section(toll, HeatMapForm::Labelled);
      if (labelled_bytes + section.written().size() <= content_.limits.labelled_bytes) {
        labelled_bytes += section.written().size();
        page_.markup(section.written());
        continue;
      }
      labelled = false;
    }
    write_toll_section(toll, HeatMapForm::Small);
  }
  page_.markup(heat_maps_end);
}

void PageRenderer::write_legend() {
  std::string swatches;
  for (std::size_t i = 0; i < price_colours.size(); ++i) {
    swatches += fmt::format(swatch, i, price_colours[i]);
  }
  // The view box is one unit per colour and each unit is 14 pixels wide, so seven colours take 98
  // pixels.
  page_.format(legend_item, price_colours.size(), price_colours.size() * 14, swatches,
               "current price, from the toll's lowest to its highest");
  page_.format(legend_item, 1, 14, fmt::format(swatch, 0, obsolete_fill),
               "obsolete: from a year before the one judged by");
  page_.format(legend_item, 1, 14, fmt::format(swatch, 0, missing_colour), "missing");
  page_.format(legend_item, 1, 14, fmt::format(edged_swatch, same_station_colour), "same station");
  // The mark is laid over a swatch of the middle price colour. The black run goes from .3 to .7
  // and the white one from .32 to .68 with a thinner stroke, so a black edge shows around the
  // white.
  page_.format(legend_item, 1, 14,
               fmt::format(swatch, 0, price_colours[3]) +
                   fmt::format(changed_marks, "M.3 .5h.4", "M.32 .5h.36"),
               "changed from the previous matrix");
  page_.format(unmatched_sample, "✗ STATION");
  page_.markup(legend_end);
}

// Writes one toll's section: its facts, its unmatched stations, its price scale and its two heat
// maps side by side. The index gives the section the id that the tolls table links to.
void PageRenderer::write_toll_section(const DrawnToll& toll, HeatMapForm form) {
  const VehicleCounts& car = toll.matrices[0].counts;
  const VehicleCounts& motorcycle = toll.matrices[1].counts;
  page_.format(
      toll_start, toll.index, isolated(toll.toll_id),
      fmt::format("{} stations, {} problems. Car: {} obsolete, {} missing, {} changed. "
                  "Motorcycle: {} obsolete, {} missing, {} changed.",
                  toll.stations.size(), toll.problems, car.obsolete, car.missing, car.changed,
                  motorcycle.obsolete, motorcycle.missing, motorcycle.changed));
  if (!toll.unmatched_stations.empty()) {
    page_.markup(unmatched_list_start);
    for (const UnmatchedStation& station : toll.unmatched_stations) {
      std::string suggestions;
      for (const std::string& suggestion : station.suggestions) {
        suggestions += suggestions.empty() ? "" : ", ";
        suggestions += isolated(suggestion);
      }
      // The brackets and "maybe" come with `suggested_names`, so a station without suggestions
      // passes an empty text instead.
      page_.format(unmatched_item, isolated(station.normal_form), isolated(station.section_id),
                   suggestions.empty() ? std::string() : fmt::format(suggested_names, suggestions));
    }
    page_.markup(unmatched_list_end);
  }
  // One scale serves both matrices, so a colour means the same price for cars and motorcycles of
  // this toll, though not across tolls.
  const PriceScale scale = price_scale_of(toll);
  if (scale.any) {
    std::string swatches;
    // `price_scale` has its width and view box written out for seven swatches; a change in the
    // number of colours needs a change there too.
    for (std::size_t i = 0; i < price_colours.size(); ++i) {
      swatches += fmt::format(swatch, i, price_colours[i]);
    }
    page_.format(price_scale, price_text(scale.lowest), swatches, price_text(scale.highest));
  }
  page_.markup(pair_start);
  for (const DrawnMatrix& matrix : toll.matrices) {
    write_heat_map(page_, drawn_, toll, matrix, form, scale);
  }
  page_.markup(pair_end);
  page_.markup(toll_end);
}

}  // namespace

// The renderer lives only for this call, so the arguments need not outlive it.
void write_page(PageWriter& page, const PageContent& content, const DrawnTolls& drawn,
                const RunTotals& totals) {
  PageRenderer(content, drawn, page).write(totals);
}
