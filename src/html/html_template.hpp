#pragma once

// The markup and styles of the HTML view of a run, in one place: the page's frame with its
// styles, and the pieces that the renderer fills in (as format strings: `{}` stands for a value
// that the renderer gives, already written as HTML). The page loads nothing: its policy forbids
// every fetch, and it has no script.

#include <array>
#include <string_view>

// The colours of a heat map's cells. Current prices run along one hue, blue, from light (the
// toll's lowest price) to dark (its highest): a sequential scale that the common colour vision
// deficiencies keep apart from the warm colours of the problems, obsolete (orange, hatched) and
// missing (a strong red).
inline constexpr std::array<std::string_view, 7> price_colours = {
    "#c6dbef", "#9ecae1", "#6baed6", "#4292c6", "#2171b5", "#08519c", "#08306b"};
inline constexpr std::string_view missing_colour = "#d7191c";
inline constexpr std::string_view obsolete_colour = "#fdb863";  // the hatching's ground
inline constexpr std::string_view obsolete_stripe_colour = "#b35806";
inline constexpr std::string_view obsolete_fill = "url(#obsolete-hatch)";
inline constexpr std::string_view same_station_colour = "#f2f2f2";

// Sizes of a heat map, in pixels: a labelled cell, and the small cells of a matrix drawn without
// hover text (with station labels while it is small enough to carry them, without beyond).
inline constexpr int labelled_cell_px = 16;
inline constexpr int small_cell_px = 8;
inline constexpr int tiny_cell_px = 4;
inline constexpr int label_font_px = 11;
inline constexpr int small_label_font_px = 7;

// From the doctype to the page title, which follows.
inline constexpr std::string_view page_start = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="trel-toll-tool">
<title>)";

// From the end of the title to the opening of the body, with the styles.
inline constexpr std::string_view page_styles = R"(</title>
<style>
:root { color-scheme: light; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #1a1a1a; background: #fff; }
h1 { font-size: 1.5em; margin: 0 0 .5em; }
h2 { font-size: 1.25em; margin: 1.5em 0 .5em; }
h3 { font-size: 1.1em; margin: 1em 0 .3em; }
dl.run { display: grid; grid-template-columns: max-content auto; gap: .1em 1em; margin: 0; }
dl.run dt { font-weight: 600; }
dl.run dd { margin: 0; }
table { border-collapse: collapse; margin: .5em 0; }
th, td { border: 1px solid #c8c8c8; padding: .15em .5em; text-align: left; vertical-align: top; }
thead th { background: #f0f0f0; }
td.n, #toll-table td:nth-child(2), #toll-table td:nth-child(n+4):nth-child(-n+11) {
  text-align: right; font-variant-numeric: tabular-nums; }
td.bad { color: #a50f15; font-weight: 600; }
tr.problem td:first-child { border-left: 4px solid #d7191c; }
tr.skipped { color: #666; }
#toll-table td:first-child { min-width: 12em; }
ul.messages { font-family: ui-monospace, monospace; font-size: 12px; }
ul.messages li { white-space: pre-wrap; }
ul.legend { list-style: none; display: flex; flex-wrap: wrap; gap: .4em 1.5em; padding: 0; }
ul.legend svg, p.scale svg { vertical-align: middle; }
.note { color: #555; }
.unmatched { color: #a50f15; font-weight: 600; }
.suggestions { color: #555; }
section.toll { border-top: 1px solid #c8c8c8; margin-top: 1.5em; }
.pair { display: flex; flex-wrap: wrap; gap: 2em; align-items: flex-start; }
figure { margin: .5em 0; width: min-content; min-width: 20em; }
figcaption { margin-bottom: .3em; }
figcaption b { display: block; }
svg text { font-family: system-ui, sans-serif; fill: #1a1a1a; unicode-bidi: isolate; }
svg text.unmatched { fill: #a50f15; font-weight: 700; }
svg.defs { position: absolute; width: 0; height: 0; }
</style>
</head>
<body>
)";

// The hatching of obsolete cells, in cell units (a heat map scales its cells to one unit):
// ground and stripe colours.
inline constexpr std::string_view hatch_definition =
    "<svg class=\"defs\" width=\"0\" height=\"0\" aria-hidden=\"true\"><defs><pattern "
    "id=\"obsolete-hatch\" patternUnits=\"userSpaceOnUse\" width=\".5\" height=\".5\" "
    "patternTransform=\"rotate(45)\"><rect width=\".5\" height=\".5\" fill=\"{}\"/><rect "
    "width=\".18\" height=\".5\" fill=\"{}\"/></pattern></defs></svg>\n";

inline constexpr std::string_view page_end = "</body>\n</html>\n";

// The header: the run's title, then its facts as `run_fact`s.
inline constexpr std::string_view header_start = "<header>\n<h1>{}</h1>\n<dl class=\"run\">\n";
inline constexpr std::string_view run_fact = "<dt>{}</dt><dd>{}</dd>\n";
inline constexpr std::string_view header_end = "</dl>\n</header>\n";

// The price files: a table of `price_file_row`s, then the loader's messages and the audit.
inline constexpr std::string_view price_files_start = R"(<section id="price-files">
<h2>Price files</h2>
<table id="price-file-table">
<thead><tr><th>File</th><th>Kind</th><th>Vehicle class</th><th>Year</th><th>Car prices stored</th><th>Motorcycle prices stored</th></tr></thead>
<tbody>
)";
// Path, kind, vehicle class, year, car prices, motorcycle prices.
inline constexpr std::string_view price_file_row =
    "<tr><td>{}</td><td>{}</td><td>{}</td><td class=\"n\">{}</td><td class=\"n\">{}</td>"
    "<td class=\"n\">{}</td></tr>\n";
inline constexpr std::string_view price_files_table_end = "</tbody>\n</table>\n";
// A heading with the number of messages, then `message_item`s.
inline constexpr std::string_view messages_start =
    "<h3>{} ({})</h3>\n<ul class=\"messages\" id=\"{}\">\n";
inline constexpr std::string_view message_item = "<li>{}</li>\n";
inline constexpr std::string_view messages_end = "</ul>\n";
inline constexpr std::string_view no_messages = "<h3>{}</h3>\n<p id=\"{}\">None.</p>\n";
inline constexpr std::string_view messages_left_out =
    "<p class=\"note\">{} more not listed here.</p>\n";
// Cars and motorcycles stored, the number of keys that hold a price, the number of errors.
inline constexpr std::string_view audit =
    "<h3>Audit</h3>\n<p id=\"audit\">Loaded {} cars and {} motorcycles; {} prices kept; {} "
    "errors.</p>\n";
inline constexpr std::string_view price_files_end = "</section>\n";

// The tolls: totals, then a table of `toll_row`s with the most problems first.
inline constexpr std::string_view tolls_start = R"(<section id="tolls">
<h2>Tolls</h2>
)";
inline constexpr std::string_view totals_line =
    "<p id=\"totals\">{} tolls: {} rebuilt, {} skipped. Car: {} found, {} obsolete, {} missing, "
    "{} changed. Motorcycle: {} found, {} obsolete, {} missing, {} changed. {} unmatched "
    "stations in {} tolls.</p>\n";
// check-stations: tolls, unmatched stations, tolls with any.
inline constexpr std::string_view station_totals_line =
    "<p id=\"totals\">{} tolls. {} unmatched stations in {} tolls.</p>\n";
inline constexpr std::string_view toll_table_start = R"(<table id="toll-table">
<thead>
<tr><th rowspan="2">Toll</th><th rowspan="2">Stations</th><th rowspan="2">Rebuilt</th><th colspan="4">Car</th><th colspan="4">Motorcycle</th><th rowspan="2">Unmatched stations</th></tr>
<tr><th>found</th><th>obsolete</th><th>missing</th><th>changed</th><th>found</th><th>obsolete</th><th>missing</th><th>changed</th></tr>
</thead>
<tbody>
)";
// The row's class, the toll (a `toll_link` or its id), stations, rebuilt; then the counts per
// vehicle class as `count_cell`s (or `no_counts`), then the unmatched stations in their cell.
inline constexpr std::string_view toll_row_start =
    "<tr class=\"{}\"><td>{}</td><td>{}</td><td>{}</td>";
// check-stations: the row's class, the toll's id, its stations; then the unmatched stations.
inline constexpr std::string_view station_table_start = R"(<table id="toll-table">
<thead>
<tr><th>Toll</th><th>Stations</th><th>Unmatched stations</th></tr>
</thead>
<tbody>
)";
inline constexpr std::string_view station_row_start = "<tr class=\"{}\"><td>{}</td><td>{}</td><td>";
inline constexpr std::string_view count_cell = "<td>{}</td>";
inline constexpr std::string_view bad_count_cell = "<td class=\"bad\">{}</td>";
inline constexpr std::string_view no_counts = "<td></td><td></td><td></td><td></td>";
inline constexpr std::string_view unmatched_cell_start = "<td>";
inline constexpr std::string_view toll_row_end = "</td></tr>\n";
inline constexpr std::string_view toll_link = "<a href=\"#toll-{}\">{}</a>";
inline constexpr std::string_view unmatched_name = "<span class=\"unmatched\">{}</span>";
inline constexpr std::string_view suggested_names =
    " <span class=\"suggestions\">(maybe {})</span>";
inline constexpr std::string_view toll_table_end = "</tbody>\n</table>\n</section>\n";

// The heat maps: a legend, how many tolls are drawn, then one `toll_start` ... `toll_end` each.
inline constexpr std::string_view heat_maps_start = R"(<section id="heat-maps">
<h2>Matrices</h2>
<p>One cell per pair of stations: rows are entry stations, columns exit stations. Hover over a cell for its entry, exit, price, year, source file and previous price.</p>
<ul class="legend">
)";
// A legend item: the swatches' width in cells, width in pixels, the swatches, the meaning.
inline constexpr std::string_view legend_item =
    "<li><svg width=\"{1}\" height=\"14\" viewBox=\"0 0 {0} 1\">{2}</svg> {3}</li>\n";
inline constexpr std::string_view legend_end = "</ul>\n";
// A swatch of one cell: column, fill.
inline constexpr std::string_view swatch = "<rect x=\"{}\" width=\"1\" height=\"1\" fill=\"{}\"/>";
// A swatch with an edge, for the pale same-station colour: fill.
inline constexpr std::string_view edged_swatch =
    "<rect width=\"1\" height=\"1\" fill=\"{}\" stroke=\"#999\" stroke-width=\".08\"/>";
// The label of an unmatched station as the heat maps show it: its text.
inline constexpr std::string_view unmatched_sample =
    "<li><svg width=\"72\" height=\"14\"><text class=\"unmatched\" x=\"0\" y=\"11\" "
    "font-size=\"11\">{}</text></svg> unmatched station (row and column labels)</li>\n";
// Tolls drawn, tolls that qualify, tolls left out.
inline constexpr std::string_view heat_map_count =
    "<p id=\"heat-map-count\">Heat maps of {} of the {} tolls that qualify (rebuilt with a "
    "problem, or every rebuilt toll of a small toll file), the most problems first.</p>\n";
inline constexpr std::string_view heat_maps_left_out =
    "<p id=\"heat-maps-left-out\" class=\"note\">{} tolls are left out to keep the page "
    "usable; the table above lists them all.</p>\n";
inline constexpr std::string_view heat_maps_end = "</section>\n";

// File order index (the anchor), toll id, the toll's facts line.
inline constexpr std::string_view toll_start =
    "<section class=\"toll\" id=\"toll-{}\">\n<h3>{}</h3>\n<p>{} <a href=\"#toll-table\">Back to "
    "the tolls</a></p>\n";
inline constexpr std::string_view unmatched_list_start =
    "<p>Unmatched stations (no price file knows their normal form):</p>\n<ul>\n";
// Normal form, section id, suggestions (an empty text or `suggested_names`).
inline constexpr std::string_view unmatched_item =
    "<li><span class=\"unmatched\">{}</span> (section {}){}</li>\n";
inline constexpr std::string_view unmatched_list_end = "</ul>\n";
// The price scale of the toll: lowest price, the swatches, highest price.
inline constexpr std::string_view price_scale =
    "<p class=\"scale\">Current prices from {} <svg width=\"98\" height=\"14\" "
    "viewBox=\"0 0 7 1\">{}</svg> to {}</p>\n";
inline constexpr std::string_view pair_start = "<div class=\"pair\">\n";
inline constexpr std::string_view pair_end = "</div>\n";
inline constexpr std::string_view toll_end = "</section>\n";

// One heat map: vehicle class and its counts (found, obsolete, missing, changed) for the
// caption, vehicle class, stations, form, width, height (twice, for the view box).
inline constexpr std::string_view heat_map_start =
    "<figure>\n<figcaption><b>{}</b>{} found, {} obsolete, {} missing, {} "
    "changed</figcaption>\n<svg class=\"heatmap\" data-vehicle=\"{}\" "
    "data-stations=\"{}\" data-form=\"{}\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\" "
    "role=\"img\">\n";
// The corner caption at the crossing of the labels: font size, x, y.
inline constexpr std::string_view axes_caption =
    "<text font-size=\"{}\" x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#555\">entry ↓ exit →</text>\n";
// A row label (entry station) and a column label (exit station): class, x, y, name.
inline constexpr std::string_view row_label =
    "<text class=\"{}\" x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>\n";
inline constexpr std::string_view column_label =
    "<text class=\"{}\" transform=\"translate({} {}) rotate(-90)\">{}</text>\n";
inline constexpr std::string_view labels_start = "<g font-size=\"{}\">\n";
inline constexpr std::string_view labels_end = "</g>\n";
// The grid of cells, one unit a cell: left and top margins, cell size.
inline constexpr std::string_view cells_start =
    "<g class=\"cells\" transform=\"translate({} {}) scale({})\">\n";
inline constexpr std::string_view cells_end = "</g>\n";
// A labelled cell: column, row, fill, then its hover text.
inline constexpr std::string_view labelled_cell_start =
    "<rect x={} y={} width=1 height=1 fill={}><title>";
inline constexpr std::string_view labelled_cell_end = "</title></rect>\n";
// The cells of one fill in a matrix of small cells, as horizontal runs: stroke, runs.
inline constexpr std::string_view cell_runs = "<path fill=\"none\" stroke=\"{}\" d=\"{}\"/>\n";
// A row of small cells as one target for hovering: row, width, then its hover text.
inline constexpr std::string_view row_target_start =
    "<rect class=\"row\" y=\"{}\" width=\"{}\" height=\"1\" fill=\"none\" "
    "pointer-events=\"all\"><title>";
inline constexpr std::string_view row_target_end = "</title></rect>\n";
// The mark of changed cells, drawn over them: a white square with a black edge; the runs twice.
inline constexpr std::string_view changed_marks =
    "<path class=\"changed\" pointer-events=\"none\" fill=\"none\" stroke=\"#000\" "
    "stroke-width=\".42\" d=\"{}\"/>\n<path pointer-events=\"none\" fill=\"none\" "
    "stroke=\"#fff\" stroke-width=\".3\" d=\"{}\"/>\n";
// The mark of an unmatched station on the edge of a matrix drawn without labels: its runs.
inline constexpr std::string_view unmatched_marks =
    "<path class=\"unmatched-marks\" fill=\"none\" stroke=\"#d7191c\" stroke-width=\".8\" "
    "d=\"{}\"/>\n";
inline constexpr std::string_view heat_map_end = "</svg>\n</figure>\n";
