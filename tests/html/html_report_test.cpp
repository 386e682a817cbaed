/*
 * Checks the HTML page that HtmlReport writes, by feeding it the events of a made-up run and
 * searching the text of the resulting file. The helpers build tolls from strings of cell
 * characters; `render` plays them through a report in the order of a run, commits it and returns
 * the page, which `matches`, `sections`, `heat_maps` and `count_of` then take apart. Two tests
 * drive a report by hand instead, to leave out the toll events or the commit. Pages go to the
 * working directory under a fixed name, so each test makes a ScratchDir before it writes.
 */
#include "html/html_report.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.hpp"
#include "html/html_template.hpp"
#include "test_support.hpp"

namespace {

constexpr std::string_view current_source = "2026-1,2,3,4.tsv";
constexpr std::string_view obsolete_source = "2024-1,2,3,4.tsv";

// A rebuilt toll between `stations` whose cells are given row by row, one character each, for
// both vehicle classes: '=' the same station, 'c' a current price, 'o' an obsolete one, 'm' a
// missing one. A price is 1.00 times (row + column + 1).
TollFindings rebuilt_toll(std::string toll_id, std::vector<std::string> stations,
                          std::string_view cells) {
  TollFindings toll;
  toll.toll_id = std::move(toll_id);
  toll.rules = 1;
  toll.rebuilt = true;
  toll.stations = std::move(stations);
  // `cells` must hold n * n characters. With n = 3, the character at 5 is entry 1, exit 2, and its
  // price is 100 * (1 + 2 + 1) = 400 hundredths, shown as 4.00 on the page.
  const std::size_t n = toll.stations.size();
  for (VehicleFindings& vehicle : toll.vehicles) {
    for (std::size_t at = 0; at < cells.size(); ++at) {
      const auto entry = static_cast<std::uint32_t>(at / n);
      const auto exit = static_cast<std::uint32_t>(at % n);
      const auto price = static_cast<std::uint16_t>(100 * (entry + exit + 1));
      CellFinding cell;
      switch (cells[at]) {
        case '=':
          cell.kind = CellFinding::Kind::SameStation;
          break;
        case 'c':
          cell = {.kind = CellFinding::Kind::Current,
                  .price = price,
                  .year = 2026,
                  .source = current_source};
          ++vehicle.found;
          break;
        case 'o':
          cell = {.kind = CellFinding::Kind::Obsolete,
                  .price = price,
                  .year = 2024,
                  .source = obsolete_source};
          // An obsolete price is also a found one, so it raises both counts: "=oo=" gives 2 found
          // and 2 obsolete in each class.
          ++vehicle.found;
          ++vehicle.obsolete;
          vehicle.problems.push_back({.entry = entry,
                                      .exit = exit,
                                      .status = PairStatus::Obsolete,
                                      .price = price,
                                      .year = 2024,
                                      .source = obsolete_source});
          break;
        // Any character but '=', 'c' and 'o' lands here, so a typing error in a cell string
        // becomes a missing price.
        default:
          cell.kind = CellFinding::Kind::Missing;
          ++vehicle.missing;
          vehicle.problems.push_back({.entry = entry,
                                      .exit = exit,
                                      .status = PairStatus::Missing,
                                      .price = 0,
                                      .year = 0,
                                      .source = {}});
          break;
      }
      // The same-station cells are stored too, although they are neither counted nor a problem:
      // the cells stay a full matrix in row order.
      vehicle.cells.push_back(cell);
    }
  }
  return toll;
}

// A toll of `n` stations S0, S1, ... whose first row misses `missing` prices (at most n - 1) in
// both classes, every other pair being current.
TollFindings toll_missing(std::string toll_id, std::size_t n, std::size_t missing) {
  std::vector<std::string> stations;
  std::string cells;
  for (std::size_t row = 0; row < n; ++row) {
    stations.push_back("S" + std::to_string(row));
    for (std::size_t column = 0; column < n; ++column) {
      // In row 0 the columns 1 to `missing` are the missing ones. For n = 4 and missing = 2 the
      // rows are "=mmc", "c=cc", "cc=c" and "ccc=", which makes 2 problems in each class and 4 for
      // the toll.
      cells += row == column ? '=' : row == 0 && column <= missing ? 'm' : 'c';
    }
  }
  return rebuilt_toll(std::move(toll_id), std::move(stations), cells);
}

// The counts of `tolls` as the matrix builder gives them at the end.
RunTotals totals_of(const std::vector<TollFindings>& tolls) {
  RunTotals totals;
  for (const TollFindings& toll : tolls) {
    ++totals.tolls;
    // The conditional yields the counter itself, not a copy, so the increment reaches `totals`.
    ++(toll.rebuilt ? totals.rebuilt : totals.skipped);
    for (std::size_t v = 0; v < 2; ++v) {
      totals.vehicles[v].found += toll.vehicles[v].found;
      totals.vehicles[v].obsolete += toll.vehicles[v].obsolete;
      totals.vehicles[v].missing += toll.vehicles[v].missing;
      // The changed prices are kept as a list without a count of their own, hence the size.
      totals.vehicles[v].changed += toll.vehicles[v].changed.size();
    }
  }
  return totals;
}

// Counts matches that do not overlap, since the search goes on behind the last one. `part` must
// not be empty: an empty one is found again at the same place and the loop would not end.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Hands a build-matrix run (or one of `command`) over `tolls` to an HtmlReport writing
// "view.html" in the working directory, and returns the page.
std::string render(const std::vector<TollFindings>& tolls, HtmlLimits limits = {},
                   Command command = Command::BuildMatrix) {
  // The calls below follow the order of a real run: start, price files, toll file, outcomes,
  // cells, output, finish, commit. The tests compare the page with the literal values given here,
  // such as the 12 cars and 11 motorcycles, so changing one means changing the expected texts too.
  HtmlReport report("view.html", limits);
  report.run_started({.command_name = command_row(command).word,
                      .options = {.command = command,
                                  .year = 2026,
                                  .price_directory = "prices",
                                  .toll_file = "tolls.json",
                                  .output = "out.json"}});
  report.loader_started({.kind = PriceFileKind::Flat, .vehicle = std::nullopt});
  // A file without a vehicle holds prices of both classes, and the page's table then says "both".
  report.price_file_announced({.path = "flat/2026-1,2,3,4.tsv",
                               .file_name = "2026-1,2,3,4.tsv",
                               .kind = PriceFileKind::Flat,
                               .vehicle = std::nullopt,
                               .year = 2026});
  report.price_file_loaded(
      {.path = "flat/2026-1,2,3,4.tsv", .stored_cars = 12, .stored_motorcycles = 11});
  // A warning with a line number and an entry, shown as "path:4: Invalid line length for TOTAL".
  report.loader_warning({.kind = WarningKind::InvalidLineLength,
                         .path = "matrix/car/2026-a7.tsv",
                         .line_number = 4,
                         .entry = "TOTAL"});
  PriceLoaderAudit audit;
  audit.cars = 12;
  audit.motorcycles = 11;
  // The two errors cover both shapes of message: this one has the offending line and a vehicle,
  // the next has nothing but its file.
  audit.errors.push_back({.kind = PriceErrorKind::InvalidLine,
                          .file = "2026-1,2,3,4.tsv",
                          .line = "Chanas\tLyon\tn/c\t4,50",
                          .vehicle = VehicleType::Car});
  audit.errors.push_back({.kind = PriceErrorKind::InvalidLineLength, .file = "2026-a7.tsv"});
  report.prices_loaded({.audit = audit, .kept = 20});
  report.toll_file_opened("tolls.json");
  report.toll_file_read("tolls.json", tolls.size());
  // The cells come apart from the outcomes, for the tolls asked for only.
  for (const TollFindings& toll : tolls) {
    // A copy is stripped, because the full cells of `tolls` are still needed for the second step.
    // A report that drew from the outcomes alone would have no cells to show.
    TollFindings without_cells = toll;
    for (VehicleFindings& vehicle : without_cells.vehicles) {
      vehicle.cells.clear();
    }
    report.toll_checked(without_cells);
  }
  // The choice of tolls to draw depends on the problems of all of them, so it is asked for after
  // the last outcome. The indexes count the tolls in the order they were checked.
  const std::vector<std::size_t> wanted = report.tolls_wanting_cells();
  for (const std::size_t index : wanted) {
    report.toll_cells(index, tolls.at(index).vehicles[0].cells, tolls.at(index).vehicles[1].cells);
  }
  report.output_written("out.json");
  report.run_finished(totals_of(tolls));
  // An empty result means that the page is in place; otherwise it holds the error text. Reading
  // the file before this would not give the new page.
  EXPECT_EQ(report.commit(), std::nullopt);
  const std::string page = read_file("view.html");
  // The cells of the drawn tolls only are asked for.
  EXPECT_EQ(count_of(page, "<section class=\"toll\""), wanted.size());
  return page;
}

// Every match of the first group of `pattern` in `page`, in page order.
std::vector<std::string> matches(const std::string& page, const std::string& pattern) {
  std::vector<std::string> found;
  // The regex needs a name of its own, because the iterator keeps a pointer to it for as long as
  // it runs.
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(page.begin(), page.end(), expression);
       it != std::sregex_iterator(); ++it) {
    // The pattern must contain a capturing group; the text around it only pins down the place.
    found.push_back((*it)[1]);
  }
  return found;
}

// The heat maps of `page`, each from its <svg> to its </svg>.
std::vector<std::string> heat_maps(const std::string& page) {
  std::vector<std::string> maps;
  for (std::size_t at = page.find("<svg class=\"heatmap\""); at != std::string::npos;
       at = page.find("<svg class=\"heatmap\"", at + 1)) {
    // The 6 is the length of "</svg>", so that the closing tag is part of the piece.
    maps.push_back(page.substr(at, page.find("</svg>", at) + 6 - at));
  }
  return maps;
}

// The anchors of the tolls' sections, in page order.
std::vector<std::string> sections(const std::string& page) {
  // The number in an anchor is the toll's index in the toll file, while the order of the result is
  // the order of drawing. A result of toll-1, toll-0 means that the second toll of the file is
  // drawn first.
  return matches(page, "<section class=\"toll\" id=\"(toll-[0-9]+)\">");
}

// A run with a missing price, obsolete prices, a skipped toll and a toll without problems.
std::vector<TollFindings> example_tolls() {
  // For each class, A7 has 5 found and 1 missing, A43 has 2 found that are both obsolete, and A47
  // has 2 found. That gives the 9 found, 2 obsolete and 1 missing of the totals line.
  std::vector<TollFindings> tolls;
  tolls.push_back(rebuilt_toll("A7", {"LYON", "VIENNE", "CHANAS"},
                               "=cm"
                               "c=c"
                               "cc="));
  tolls.push_back(rebuilt_toll("A43", {"LYON", "BOURGOIN"},
                               "=o"
                               "o="));
  // `rebuilt` keeps its default here and the cells stay empty, which is how a toll with more than
  // one rule reaches the report.
  TollFindings skipped;
  skipped.toll_id = "Fréjus";
  skipped.rules = 2;
  skipped.stations = {"MODANE", "BARDONNECCHIA"};
  tolls.push_back(skipped);
  tolls.push_back(rebuilt_toll("A47", {"GIVORS", "RIVE DE GIER"},
                               "=c"
                               "c="));
  return tolls;
}

}  // namespace

TEST(HtmlReportTest, PageHasTheRunThePriceFilesAndTheTollsAndLoadsNothing) {
  ScratchDir dir;
  const std::string page = render(example_tolls());

  // Searching backwards from position 0 can match at the very start only, so this is a test of the
  // page's first bytes.
  EXPECT_EQ(
      page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0);
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'unsafe-inline'\">"),
            std::string::npos);
  // A <title> can't hold a <bdi> element, so the file name is wrapped in the Unicode isolates
  // U+2068 and U+2069 instead.
  EXPECT_NE(page.find("<title>trel-toll-tool build-matrix \u2068tolls.json\u2069</title>"),
            std::string::npos);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  // Nothing to fetch: no script, no source, and every link and reference within the page.
  for (const std::string_view part : {"<script", "src=", "@import", "http:", "https:", "//"}) {
    EXPECT_EQ(count_of(page, part), 0) << part;
  }
  // The second text extends the first, so equal counts mean that no link begins with anything but
  // "#". The next line does the same for `url(`.
  EXPECT_EQ(count_of(page, "href=\""), count_of(page, "href=\"#"));
  EXPECT_EQ(count_of(page, "url("), count_of(page, "url(#obsolete-hatch)"));

  // The start time comes from the clock, so it is checked no further than the first two digits of
  // the year.
  for (const std::string_view fact :
       {"<dt>Command</dt><dd>build-matrix</dd>",
        "<dt>Obsolescence judged by</dt><dd>2026: prices of earlier years are obsolete</dd>",
        "<dt>Price directory</dt><dd><bdi>prices</bdi></dd>",
        "<dt>Toll file</dt><dd><bdi>tolls.json</bdi> (4 tolls)</dd>",
        "<dt>Rebuilt toll file</dt><dd><bdi>out.json</bdi></dd>", "<dt>Run started</dt><dd>20"}) {
    EXPECT_NE(page.find(fact), std::string::npos) << fact;
  }
  EXPECT_NE(page.find("<tr><td><bdi>flat/2026-1,2,3,4.tsv</bdi></td><td>flat</td><td>both</td><td "
                      "class=\"n\">2026</td><td class=\"n\">12</td><td class=\"n\">11</td></tr>"),
            std::string::npos);
  EXPECT_NE(
      page.find("<li><bdi>matrix/car/2026-a7.tsv:4: Invalid line length for TOTAL</bdi></li>"),
      std::string::npos);
  EXPECT_NE(page.find("<li><bdi>2026-1,2,3,4.tsv:Chanas\tLyon\tn/c\t4,50: Invalid line "
                      "Chanas\tLyon\tn/c\t4,50 for Car</bdi></li>"),
            std::string::npos);
  EXPECT_NE(page.find("<li><bdi>2026-a7.tsv: Invalid line length</bdi></li>"), std::string::npos);
  EXPECT_NE(page.find("Loaded 12 cars and 11 motorcycles; 20 prices kept; 2 errors."),
            std::string::npos);
  EXPECT_NE(page.find("<p id=\"totals\">4 tolls: 3 rebuilt, 1 skipped. Car: 9 found, 2 obsolete, "
                      "1 missing, 0 changed."),
            std::string::npos);

  // The tolls with the most problems first, then file order; the skipped toll without counts.
  EXPECT_EQ(matches(page, "<tr class=\"[a-z]*\"><td>(?:<a href=\"#toll-[0-9]\">)?<bdi>([^<]+)<"),
            (std::vector<std::string>{"A43", "A7", "Fréjus", "A47"}));
  EXPECT_NE(
      page.find("<tr class=\"problem\"><td><a href=\"#toll-1\"><bdi>A43</bdi></a></td><td>2</td>"
                "<td>yes</td><td>2</td><td class=\"bad\">2</td><td>0</td><td>0</td>"),
      std::string::npos);
  // The nine empty cells are the four counts of each class and the unmatched stations. Zeros there
  // would read as a toll that was checked and found empty.
  EXPECT_NE(
      page.find(
          "<tr class=\"skipped\"><td><bdi>Fréjus</bdi></td><td>2</td><td>skipped: 2 rules</td>"
          "<td></td><td></td><td></td><td></td><td></td><td></td><td></td><td></td>"
          "<td></td></tr>"),
      std::string::npos);

  // A small toll file has every rebuilt toll drawn, problems first: a Car and a Motorcycle heat
  // map each, one labelled cell per pair.
  EXPECT_EQ(sections(page), (std::vector<std::string>{"toll-1", "toll-0", "toll-3"}));
  // The skipped toll is not among the 3, since it has no matrix to draw.
  EXPECT_NE(page.find("<p id=\"heat-map-count\">Heat maps of 3 of the 3 tolls"), std::string::npos);
  EXPECT_EQ(page.find("heat-maps-left-out"), std::string::npos);
  const std::vector<std::string> maps = heat_maps(page);
  ASSERT_EQ(maps.size(), 6);
  // The station count of each map in page order: Car and Motorcycle of A43, then of A7, then of
  // A47.
  const std::size_t stations[] = {2, 2, 3, 3, 2, 2};
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const std::string vehicle = i % 2 == 0 ? "Car" : "Motorcycle";
    EXPECT_NE(maps[i].find("data-vehicle=\"" + vehicle + "\" data-stations=\"" +
                           std::to_string(stations[i]) + "\" data-form=\"labelled\""),
              std::string::npos)
        << i;
    // One rectangle and one hover text for each ordered pair, the diagonal included: 9 for the 3
    // stations of A7. Each station is labelled twice, at its row and at its column.
    EXPECT_EQ(count_of(maps[i], "<rect x="), stations[i] * stations[i]) << i;
    EXPECT_EQ(count_of(maps[i], "<title>"), stations[i] * stations[i]) << i;
    EXPECT_EQ(count_of(maps[i], "<text class=\"station\""), 2 * stations[i]) << i;
  }
}

// Leaves out the calls about the toll file, the tolls and the output, as in a run that only checks
// prices. The page must then stay a complete document whose last section is the one on the price
// files.
TEST(HtmlReportTest, PageOfARunWithoutTollFileEndsWithThePriceFiles) {
  ScratchDir dir;
  HtmlReport report("view.html");
  report.run_started({.command_name = "check-prices",
                      .options = {.command = Command::CheckPrices, .price_directory = "prices"}});
  report.price_file_announced({.path = "flat/2026-1,2,3,4.tsv",
                               .file_name = "2026-1,2,3,4.tsv",
                               .kind = PriceFileKind::Flat,
                               .vehicle = std::nullopt,
                               .year = 2026});
  report.price_file_loaded(
      {.path = "flat/2026-1,2,3,4.tsv", .stored_cars = 1, .stored_motorcycles = 1});
  PriceLoaderAudit loaded;
  loaded.cars = 1;
  loaded.motorcycles = 1;
  report.prices_loaded({.audit = loaded, .kept = 2});
  report.run_finished(RunTotals{});
  ASSERT_EQ(report.commit(), std::nullopt);
  const std::string page = read_file("view.html");
  EXPECT_NE(page.find("<title>trel-toll-tool check-prices</title>"), std::string::npos);
  EXPECT_NE(page.find("<td><bdi>flat/2026-1,2,3,4.tsv</bdi></td>"), std::string::npos);
  EXPECT_NE(page.find("Loaded 1 cars and 1 motorcycles; 2 prices kept; 0 errors."),
            std::string::npos);
  // Neither an empty toll table nor a heading may remain, since this run has no year to judge by
  // and no tolls.
  for (const std::string_view part : {"Obsolescence", "Toll file", "id=\"tolls\"", "heat-maps"}) {
    EXPECT_EQ(page.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(page.ends_with("</section>\n</body>\n</html>\n"));
}

TEST(HtmlReportTest, CellsShowTheirKindPriceSourceAndPreviousPrice) {
  ScratchDir dir;
  std::vector<TollFindings> tolls = example_tolls();
  // Rows are entries and columns exits, as in the cell strings. These prices equal the current
  // ones of A7 except at LYON → VIENNE, which went from 3.50 to 2.00; the missing pair has 0. Only
  // the Car class gets a previous matrix.
  tolls[0].vehicles[0].previous =
      std::vector<std::vector<double>>{{0, 3.5, 0}, {2, 0, 4}, {3, 4, 0}};
  tolls[0].vehicles[0].changed.push_back({.entry = 0, .exit = 1, .old_price = 3.5, .new_price = 2});
  const std::string page = render(tolls);
  const std::vector<std::string> maps = heat_maps(page);
  ASSERT_EQ(maps.size(), 6);
  // A43 comes first because it has more problems than A7, so maps 0 and 1 are its two classes and
  // maps 2 and 3 those of A7.
  const std::string& a43_car = maps[0];
  const std::string& a7_car = maps[2];
  const std::string& a7_motorcycle = maps[3];

  // Takes the column first, as x comes before y, while the hover text names the row's station
  // first: column 2, row 0 is LYON → CHANAS. The match runs to </rect>, so a cell with additional
  // text in its title does not pass as a plain one.
  const auto cell = [](int column, int row, std::string_view fill, std::string_view title) {
    return fmt::format("<rect x={} y={} width=1 height=1 fill={}><title>{}</title></rect>", column,
                       row, fill, title);
  };
  EXPECT_NE(
      a7_car.find(cell(2, 0, missing_colour, "\u2068LYON\u2069 → \u2068CHANAS\u2069: missing")),
      std::string::npos);
  EXPECT_NE(
      a43_car.find(cell(
          1, 0, "url(#obsolete-hatch)",
          "\u2068LYON\u2069 → \u2068BOURGOIN\u2069: 2.00 obsolete (2024, \u20682024-1,2,3,4.tsv\u2069)")),
      std::string::npos);
  EXPECT_NE(page.find("<pattern id=\"obsolete-hatch\" patternUnits=\"userSpaceOnUse\" "
                      "width=\".5\" height=\".5\" patternTransform=\"rotate(45)\"><rect "
                      "width=\".5\" height=\".5\" fill=\"#fdb863\"/><rect width=\".18\" "
                      "height=\".5\" fill=\"#b35806\"/></pattern>"),
            std::string::npos);
  EXPECT_NE(a7_car.find(cell(0, 0, same_station_colour,
                             "\u2068LYON\u2069 → \u2068LYON\u2069: same station")),
            std::string::npos);
  // The toll's current prices run from 2.00 (the lightest colour) to 4.00 (the darkest).
  EXPECT_NE(page.find("<p class=\"scale\">Current prices from 2.00 "), std::string::npos);
  EXPECT_NE(
      a7_car.find(
          cell(0, 1, price_colours.front(),
               "\u2068VIENNE\u2069 → \u2068LYON\u2069: 2.00 (2026, \u20682026-1,2,3,4.tsv\u2069)")),
      std::string::npos);
  EXPECT_NE(
      a7_car.find(cell(
          2, 1, price_colours.back(),
          "\u2068VIENNE\u2069 → \u2068CHANAS\u2069: 4.00 (2026, \u20682026-1,2,3,4.tsv\u2069)")),
      std::string::npos);
  // 3.00 lies halfway between the toll's 2.00 and 4.00, which must give the colour at index 3.
  EXPECT_NE(
      a7_car.find(
          cell(0, 2, price_colours[3],
               "\u2068CHANAS\u2069 → \u2068LYON\u2069: 3.00 (2026, \u20682026-1,2,3,4.tsv\u2069)")),
      std::string::npos);
  // A changed cell says its previous price and carries a mark; the other class has none.
  EXPECT_NE(
      a7_car.find(cell(
          1, 0, price_colours.front(),
          "\u2068LYON\u2069 → \u2068VIENNE\u2069: 2.00 (2026, \u20682026-1,2,3,4.tsv\u2069); previous 3.50")),
      std::string::npos);
  // The mark runs from x 1.3 to 1.7 at y 0.5, the middle of the cell in column 1, row 0. Without
  // pointer-events="none" it would catch the mouse and hide the hover text of the cell below it.
  EXPECT_NE(a7_car.find("<path class=\"changed\" pointer-events=\"none\" fill=\"none\" "
                        "stroke=\"#000\" stroke-width=\".42\" d=\"M1.3 0.5h.4\"/>"),
            std::string::npos);
  EXPECT_EQ(a7_motorcycle.find("class=\"changed\""), std::string::npos);
}

TEST(HtmlReportTest, TextFromInputShowsAsTextEverywhere) {
  ScratchDir dir;
  // Markup is put into each kind of input text: the toll's name, a station, a section, a normal
  // form and a suggestion.
  TollFindings toll = rebuilt_toll("<script>alert(1)</script>", {"A&B", "\"<evil-name>\""},
                                   "=m"
                                   "m=");
  toll.unmatched.push_back({.section_id = "<evil-section> 'x'",
                            .normal_form = "\"<evil-name>\"",
                            .suggestions = {"<evil-suggestion>"}});
  const std::string page = render({toll});
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The hostile names share the beginning "<evil", so one search finds any of them that was
  // written as it stands.
  EXPECT_EQ(page.find("<evil"), std::string::npos);
  // Every name's direction is its own: <bdi> in content, FSI and PDI in hover texts, and the
  // labels isolated by their style.
  EXPECT_NE(page.find("svg text { font-family: system-ui, sans-serif; fill: #1a1a1a; "
                      "unicode-bidi: isolate; }"),
            std::string::npos);
  // The same names are expected in their escaped form in each place that shows them: heading,
  // table link, hover text, SVG label and the list of unmatched stations.
  for (const std::string_view shown :
       {"<h3><bdi>&lt;script&gt;alert(1)&lt;/script&gt;</bdi></h3>",
        "<a href=\"#toll-0\"><bdi>&lt;script&gt;alert(1)&lt;/script&gt;</bdi></a>",
        "<title>\u2068A&amp;B\u2069 → \u2068&quot;&lt;evil-name&gt;&quot;\u2069: missing</title>",
        ">✗ &quot;&lt;evil-name&gt;&quot;</text>",
        "(section <bdi>&lt;evil-section&gt; &#39;x&#39;</bdi>)",
        "(maybe <bdi>&lt;evil-suggestion&gt;</bdi>)"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  }
}

TEST(HtmlReportTest, DrawsTheTollsWithTheMostProblemsWithinItsLimits) {
  // In file order: 2 stations (8 cells in both classes) with 2 missing prices, 4 stations
  // (32 cells) with 6, 3 stations (18 cells) with 4, and 6 stations (72 cells) with 10.
  const std::vector<TollFindings> tolls = {toll_missing("T0", 2, 1), toll_missing("T1", 4, 3),
                                           toll_missing("T2", 3, 2), toll_missing("T3", 6, 5)};
  // Limits on the number of tolls and on the cells of both classes together, with the sections
  // expected under them in page order.
  struct Case {
    std::size_t heat_map_tolls;
    std::size_t drawn_cells;
    std::vector<std::string> drawn;
  };
  // T3, T1, T2 and T0 need 72, 32, 18 and 8 cells. With 71, T3 is passed over and the others take
  // 32 + 18 + 8 = 58. With 50, T1 and T2 fill the limit exactly, so it is inclusive. With 49, T2
  // would make 50, and drawing ends there although T0 would bring it to only 40.
  const Case cases[] = {
      {300, 1000, {"toll-3", "toll-1", "toll-2", "toll-0"}},
      {2, 1000, {"toll-3", "toll-1"}},
      {1, 1000, {"toll-3"}},
      // Too large on its own, T3 is left out; the others as long as they fit, in rank order.
      {300, 71, {"toll-1", "toll-2", "toll-0"}},
      {300, 50, {"toll-1", "toll-2"}},
      // T0 would fit after T1, but T2 comes before it and does not: nothing after T1.
      {300, 49, {"toll-1"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string page =
        render(tolls, {.heat_map_tolls = c.heat_map_tolls, .drawn_cells = c.drawn_cells});
    const std::string limits = fmt::format("{} tolls, {} cells", c.heat_map_tolls, c.drawn_cells);
    EXPECT_EQ(sections(page), c.drawn) << limits;
    EXPECT_NE(page.find(fmt::format("Heat maps of {} of the 4 tolls", c.drawn.size())),
              std::string::npos)
        << limits;
    const std::string left_out = fmt::format("{} tolls are left out", 4 - c.drawn.size());
    // The sentence must be there when a toll is left out and absent when all four are drawn, so
    // the two conditions are compared instead of expecting one of them.
    EXPECT_EQ(page.find(left_out) != std::string::npos, c.drawn.size() < 4) << limits;
    // The table lists every toll, linking to the drawn ones only.
    EXPECT_EQ(matches(page, "<tr class=\"problem\"><td>(?:<a href=\"#toll-[0-9]\">)?<bdi>([^<]+)<"),
              (std::vector<std::string>{"T3", "T1", "T2", "T0"}))
        << limits;
    EXPECT_EQ(count_of(page, "<td><a href=\"#toll-"), c.drawn.size()) << limits;
  }
}

TEST(HtmlReportTest, TollsWithoutProblemsAreDrawnOnlyForASmallTollFile) {
  const std::vector<TollFindings> tolls = {toll_missing("clean", 3, 0), toll_missing("gap", 3, 1)};
  // The file has two tolls, so a limit of 2 still counts it as small and a limit of 1 does not:
  // the bound is inclusive. Even in a small file the toll with a gap comes before the one without.
  for (const std::size_t small_toll_file : {1U, 2U}) {
    ScratchDir dir;
    const std::string page = render(tolls, {.small_toll_file = small_toll_file});
    EXPECT_EQ(sections(page), small_toll_file == 2 ? (std::vector<std::string>{"toll-1", "toll-0"})
                                                   : (std::vector<std::string>{"toll-1"}))
        << small_toll_file;
  }
}

TEST(HtmlReportTest, LargeMatricesAreDrawnInSmallCellsWithoutTextPerCell) {
  ScratchDir dir;
  // With 6 missing and 1 obsolete price in each class this toll has 14 problems, against 4 for
  // "first" and 2 for "second", so it is drawn first. Its 4 stations are one above the limit of 3
  // set below.
  TollFindings large = rebuilt_toll("large", {"W", "X", "Y", "Z"},
                                    "=mmm"
                                    "m=cc"
                                    "mc=o"
                                    "mcc=");
  // W is the station at index 0, so its marks must stand beside row 0 and above column 0.
  large.unmatched.push_back({.section_id = "w", .normal_form = "W", .suggestions = {}});
  const std::vector<TollFindings> tolls = {large, toll_missing("first", 3, 2),
                                           toll_missing("second", 3, 1)};
  // Above 3 stations tiny cells without labels. Labelled cells while the allowance lasts (here
  // the size of the first 3-station toll's section), small cells with labels after that.
  const std::string unlimited = render(tolls, {.labelled_stations = 3});
  // Measures the section in a page drawn with the default allowance, so the test needs no fixed
  // size that would change with the markup. The 11 is the length of "</section>" and its line
  // break.
  const std::size_t first_start = unlimited.find("<section class=\"toll\" id=\"toll-1\">");
  const std::size_t first_size = unlimited.find("</section>\n", first_start) + 11 - first_start;
  struct Case {
    std::size_t labelled_bytes;
    std::vector<std::string> forms;
  };
  // An allowance of exactly the section's size still lets "first" have labelled cells and leaves
  // nothing for "second". One byte less and "first" gets small cells already.
  const Case cases[] = {{first_size, {"tiny", "labelled", "small"}},
                        {first_size - 1, {"tiny", "small", "small"}}};
  for (const Case& c : cases) {
    const std::string page =
        render(tolls, {.labelled_stations = 3, .labelled_bytes = c.labelled_bytes});
    // Matches the Car maps only, which gives one form per toll.
    EXPECT_EQ(matches(page, "data-vehicle=\"Car\" data-stations=\"[0-9]+\" data-form=\"([a-z]+)\""),
              c.forms)
        << c.labelled_bytes << " bytes";
  }
  const std::string page = render(tolls, {.labelled_stations = 3, .labelled_bytes = first_size});
  const std::vector<std::string> maps = heat_maps(page);
  ASSERT_EQ(maps.size(), 6);
  // Two maps per toll: 0 and 1 belong to "large", 2 and 3 to "first", 4 and 5 to "second".
  const std::string& tiny = maps[0];
  EXPECT_NE(tiny.find("data-stations=\"4\" data-form=\"tiny\""), std::string::npos);
  EXPECT_EQ(count_of(tiny, "<text"), 0);
  EXPECT_EQ(count_of(tiny, "<rect x="), 0);
  // Runs of cells of one fill, row by row, and one hover text per row.
  EXPECT_NE(tiny.find(fmt::format("<path fill=\"none\" stroke=\"{}\" d=\"M1 0.5h3M0 1.5h1M0 "
                                  "2.5h1M0 3.5h1\"/>",
                                  missing_colour)),
            std::string::npos);
  // The only obsolete price is at row 2, column 3, and becomes a run of its own in another path.
  EXPECT_NE(
      tiny.find(fmt::format("<path fill=\"none\" stroke=\"{}\" d=\"M3 2.5h1\"/>", obsolete_fill)),
      std::string::npos);
  EXPECT_NE(tiny.find(fmt::format("<path fill=\"none\" stroke=\"{}\" d=\"M0 0.5h1M1 1.5h1M2 "
                                  "2.5h1M3 3.5h1\"/>",
                                  same_station_colour)),
            std::string::npos);
  EXPECT_EQ(count_of(tiny, "<rect class=\"row\""), 4);
  EXPECT_NE(
      tiny.find("<title>\u2068X\u2069 → every exit: 0 obsolete, 1 missing, 0 changed</title>"),
      std::string::npos);
  // The unmatched station is marked on the edges of its row and column.
  EXPECT_NE(tiny.find("d=\"M-1.6 0.5h1M0.5 -1.6v1\""), std::string::npos);

  const std::string& small = maps[4];
  EXPECT_EQ(count_of(small, "<rect x="), 0);
  EXPECT_EQ(count_of(small, "<text class=\"station\""), 6);
  // One hover text per row, where labelled cells would have 9.
  EXPECT_EQ(count_of(small, "<title>"), 3);
}

// A label is cut after 60 characters, so that no name, however long, widens a heat map beyond
// the room of 60: its hover texts still give it whole.
TEST(HtmlReportTest, LongStationNamesAreCutOnTheLabelsWithAnEllipsis) {
  ScratchDir dir;
  // 60 characters but 61 bytes, as the last one takes two in UTF-8. A cut that counted bytes would
  // split it.
  const std::string sixty = std::string(59, 'N') + "É";
  const std::string long_name = sixty + std::string(100'000, 'X');
  // Renders a toll with `name` as one of its two stations, and returns the page with the widths of
  // its two heat maps.
  const auto widths_for = [](const std::string& name) {
    const std::string page = render({rebuilt_toll("A7", {name, "LYON"},
                                                  "=m"
                                                  "m=")});
    return std::make_pair(page, matches(page, "<svg class=\"heatmap\"[^>]* width=\"(-?[0-9]+)\""));
  };
  const auto [page, widths] = widths_for(long_name);
  // This name has 61 characters and must itself be cut to the same label, so it gives the width
  // that the very long name may not exceed.
  const auto [cut_page, cut_widths] = widths_for(sixty + "…");
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths, cut_widths);
  EXPECT_LT(std::stoi(widths[0]), 1000);
  // Row label and column label in each of the two maps.
  EXPECT_EQ(count_of(page, ">" + sixty + "…</text>"), 4);
  // The hover text has the name uncut, once in each class for this direction.
  EXPECT_EQ(
      count_of(page, "<title>\u2068" + long_name + "\u2069 → \u2068LYON\u2069: missing</title>"),
      2);
  // A name of 60 characters is shown whole.
  const auto [whole_page, whole_widths] = widths_for(sixty);
  // The closing tag follows the name directly, so an added ellipsis would fail here.
  EXPECT_EQ(count_of(whole_page, ">" + sixty + "</text>"), 4);
}

TEST(HtmlReportTest, UnmatchedStationsAreMarkedOnTheirLabelsAndListedWithSuggestions) {
  ScratchDir dir;
  TollFindings toll = rebuilt_toll("A7", {"LYON", "AVIGNON NORD", "ORANGE"},
                                   "=mc"
                                   "m=m"
                                   "cm=");
  // The normal form must equal the station's name in `stations`, as that is what ties the entry to
  // a label. The section keeps the spelling of the input and is shown beside it.
  toll.unmatched.push_back({.section_id = "Avignon-Nord",
                            .normal_form = "AVIGNON NORD",
                            .suggestions = {"AVIGNON SUD", "AVIGNON CENTRE"}});
  const std::string page = render({toll});
  const std::vector<std::string> maps = heat_maps(page);
  ASSERT_EQ(maps.size(), 2);
  for (const std::string& map : maps) {
    // The station's row and column labels have the class "unmatched" in place of "station", which
    // leaves 2 * 2 = 4 ordinary labels for the other two stations.
    EXPECT_EQ(count_of(map, "<text class=\"unmatched\""), 2);
    EXPECT_EQ(count_of(map, ">✗ AVIGNON NORD</text>"), 2);
    EXPECT_EQ(count_of(map, "<text class=\"station\""), 4);
  }
  EXPECT_NE(
      page.find(
          "<li><span class=\"unmatched\"><bdi>AVIGNON NORD</bdi></span> (section <bdi>Avignon-Nord</bdi>) "
          "<span class=\"suggestions\">(maybe <bdi>AVIGNON SUD</bdi>, <bdi>AVIGNON "
          "CENTRE</bdi>)</span></li>"),
      std::string::npos);
  // The same facts again in the toll table, without the section, in the last cell of the toll's
  // row.
  EXPECT_NE(page.find("<td><span class=\"unmatched\"><bdi>AVIGNON NORD</bdi></span> <span "
                      "class=\"suggestions\">(maybe <bdi>AVIGNON SUD</bdi>, <bdi>AVIGNON "
                      "CENTRE</bdi>)</span></td></tr>"),
            std::string::npos);
}

TEST(HtmlReportTest, CheckStationsListsEachTollsUnmatchedStationsAndDrawsNothing) {
  ScratchDir dir;
  // The tolls have stations but no cells and are not marked as rebuilt, since this command checks
  // names alone.
  std::vector<TollFindings> tolls(2);
  tolls[0].toll_id = "A7";
  tolls[0].stations = {"LYON", "VIENNE"};
  tolls[1].toll_id = "A9";
  tolls[1].stations = {"ORANGE", "AVIGNON NORD", "NIMES"};
  tolls[1].unmatched.push_back(
      {.section_id = "Avignon-Nord", .normal_form = "AVIGNON NORD", .suggestions = {"AVIGNON"}});
  const std::string page = render(tolls, {}, Command::CheckStations);
  EXPECT_NE(page.find("<tr><th>Toll</th><th>Stations</th><th>Unmatched stations</th></tr>"),
            std::string::npos);
  // The unmatched station makes A9 a problem and moves it ahead of A7, although neither has price
  // findings. Both rows are matched as one text, which also checks their order.
  EXPECT_NE(
      page.find(
          "<tr class=\"problem\"><td><bdi>A9</bdi></td><td>3</td><td><span "
          "class=\"unmatched\"><bdi>AVIGNON NORD</bdi></span> <span class=\"suggestions\">(maybe "
          "<bdi>AVIGNON</bdi>)</span></td></tr>\n<tr class=\"\"><td><bdi>A7</bdi></td><td>2</td><td></td></tr>"),
      std::string::npos);
  for (const std::string_view part : {"<th>Rebuilt</th>", "<th>found</th>", "heat-maps"}) {
    EXPECT_EQ(page.find(part), std::string::npos) << part;
  }
}

TEST(HtmlReportTest, APageIsInPlaceOnlyOnceCommittedAndAFailureSaysWhy) {
  ScratchDir dir;
  write_file("view.html", "earlier");
  {
    // The inner block ends the report's life without a commit, so that its destructor has to clean
    // up.
    HtmlReport report("view.html");
    report.toll_checked(toll_missing("T0", 2, 1));
    report.run_finished({});
    EXPECT_EQ(read_file("view.html"), "earlier");
  }
  // Not committed: the earlier page stays, and the temporary file is gone.
  EXPECT_EQ(read_file("view.html"), "earlier");
  // Counts the entries of the scratch directory: with view.html as the only one, no temporary file
  // can be left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);

  HtmlReport unfinished("view.html");
  // Without `run_finished` a commit must refuse, or a half-written page would replace the earlier
  // one.
  EXPECT_EQ(unfinished.commit(), "view.html: Unable to write file: the run did not finish");
  // The directory does not exist, yet neither the constructor nor `run_finished` is expected to
  // report it: the error waits for the commit.
  HtmlReport elsewhere("missing/view.html");
  elsewhere.run_finished({});
  EXPECT_EQ(elsewhere.commit(),
            "missing/view.html: Unable to write file: No such file or directory");
  EXPECT_EQ(read_file("view.html"), "earlier");
}
