/*
 * Collects what a run reports and, when the run has finished, renders it as one HTML page. The
 * calls of a run fill an `HtmlReportState` with price files, messages, a row for each toll and a
 * limited, ranked set of tolls to draw. `toll_checked` ranks the tolls, `tolls_wanting_cells` then
 * names those still in the set, and `toll_cells` takes their matrices in compact form.
 * `run_finished` has a `PageRenderer` write the page through a `PageWriter` into a replacement
 * file, and `commit` completes that file or tells why there is no page.
 */
#include "report/html_report.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "io/replacement_file.hpp"
#include "report/html_template.hpp"
#include "report/html_text.hpp"

namespace {

// The page goes to its file in pieces of about this size, so that memory holds one piece only.
constexpr std::size_t page_piece_size = 64 * 1024;

// A row of the price files table. It is made when the file is announced, with counts of zero, and
// `price_file_loaded` fills them in; a file that is never reported as loaded keeps its zeros.
struct PriceFileRow {
  std::string path;
  PriceFileKind kind = PriceFileKind::Flat;
  std::optional<VehicleType> vehicle;
  std::uint16_t year = 0;
  std::uint32_t stored_cars = 0;
  std::uint32_t stored_motorcycles = 0;
};

// Counts of one vehicle class: of a whole toll in the tolls table and, in `write_small_cells`, of
// a single row of a matrix.
struct VehicleCounts {
  std::uint32_t found = 0;
  std::uint32_t obsolete = 0;
  std::uint32_t missing = 0;
  std::uint32_t changed = 0;
};

// What the tolls table shows of a toll: all that is kept of a toll that is not drawn.
struct TollRow {
  std::string toll_id;
  std::size_t index = 0;  // in file order; names the toll's section
  std::size_t stations = 0;
  std::size_t rules = 0;
  bool rebuilt = false;
  std::array<VehicleCounts, 2> vehicles{};
  std::vector<UnmatchedStation> unmatched;
  std::uint64_t problems = 0;  // obsolete and missing prices, unmatched stations
  bool drawn = false;          // set when the page is written
};

// Whether a toll with `problems` at file position `index` comes before `other` in the tolls
// table and among the heat maps: more problems first, then file order.
template <typename Toll>
bool ranks_before(std::uint64_t problems, std::size_t index, const Toll& other) {
  // Each toll has its own index, so no two tolls tie: 5 problems at index 9 come before 3 problems
  // at index 2, and of two tolls with 5 problems the lower index comes first.
  return problems != other.problems ? problems > other.problems : index < other.index;
}

// A cell of a matrix to draw, in eight bytes: the cells of hundreds of tolls are kept until the
// page is written.
struct Cell {
  std::uint16_t price = 0;  // hundredths; Current and Obsolete
  std::uint16_t year = 0;
  std::uint32_t source : 29 = 0;  // index into the sources kept by the report
  std::uint32_t kind : 2 = 0;     // a CellFinding::Kind
  std::uint32_t changed : 1 = 0;
};
// The three bit fields share one 32-bit word (29 + 2 + 1) beside the two 16-bit numbers. Two bits
// just hold the four values of `CellFinding::Kind`, 0 to 3; one more kind would need a wider
// field, taken from `source`.
static_assert(sizeof(Cell) == 8);

// One vehicle class of a drawn toll, filled in two steps: `drawn_toll` sets the counts and the old
// prices when the toll is checked, and `take_cells` adds the cells in a later call.
struct DrawnMatrix {
  VehicleType vehicle = VehicleType::Car;
  VehicleCounts counts;
  std::vector<Cell> cells;  // row by row, once the matrix builder has given them
  std::vector<std::pair<std::size_t, double>> previous;  // old prices of changed cells, by cell
};

// A toll whose matrices are drawn, with everything the drawing needs.
struct DrawnToll {
  std::string toll_id;
  std::size_t index = 0;
  std::uint64_t problems = 0;
  std::vector<std::string> stations;
  std::vector<bool> unmatched;  // by station
  std::vector<UnmatchedStation> unmatched_stations;
  std::array<DrawnMatrix, 2> matrices;

  // Counted from the stations and not from the stored cells, so the number holds before any cells
  // have come: 10 stations give 2 * 10 * 10 = 200.
  [[nodiscard]] std::size_t cells() const { return 2 * stations.size() * stations.size(); }
};

// How a heat map is drawn: labelled cells with hover text each, small cells with station
// labels and a hover text per row, or tiny cells with a hover text per row only.
enum class HeatMapForm : std::uint8_t { Labelled, Small, Tiny };

// The last form leaves the switch for the final return, so every path returns a text; without a
// default case a compiler can still warn about a form that is not handled.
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
  // In UTF-8 a byte of the form 10xxxxxx continues a character, so counting the other bytes counts
  // the characters: "é", two bytes long, counts as 1.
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
    // Reached at the first byte of character 61, so the cut falls between two characters and never
    // inside one. A name of exactly 60 characters leaves the loop and is returned whole. The
    // result here is a view of `cut`, which the next call with the same `cut` may overwrite.
    if (characters == label_characters) {
      cut.assign(name.substr(0, at));
      cut += "…";
      return cut;
    }
    ++characters;
  }
  return name;
}

// Writes the page to its replacement file in pieces, or keeps a piece of it in memory.
class PageWriter {
 public:
  // Writes to `file`; without one, everything stays in `written`.
  explicit PageWriter(ReplacementFile* file) : file_(file) {}

  // Arguments go into the page as they are given. Text from the run's input has to be made HTML by
  // the caller first, with `escaped` or `isolated`.
  template <typename... T>
  void format(fmt::format_string<T...> format, T&&... args) {
    fmt::format_to(fmt::appender(buffer_), format, std::forward<T>(args)...);
    flush_when_full();
  }
  void markup(std::string_view markup) {
    buffer_.append(markup);
    flush_when_full();
  }
  // Without a file this does nothing, so a piece kept in memory grows past `page_piece_size` and
  // `written` gives all of it. With a file, `written` gives only what has not gone out yet.
  void flush() {
    if (file_ != nullptr) {
      file_->write(written());
      buffer_.clear();
    }
  }
  [[nodiscard]] std::string_view written() const {
    return std::string_view(buffer_.data(), buffer_.size());
  }

 private:
  void flush_when_full() {
    // Checked after each append, so a piece can pass the size by the length of the last text
    // added; no text is split.
    if (buffer_.size() >= page_piece_size) {
      flush();
    }
  }
  // Not owned, and has to outlive the writer; null keeps the page in memory.
  ReplacementFile* file_;
  fmt::memory_buffer buffer_;
};

// `text` as HTML, for a value handed to a format of the template.
std::string escaped(std::string_view text) { return html_text(text); }

// `name` (of a station, a toll, a file) as element content whose direction is its own: a
// right-to-left character or override in it turns nothing around it.
std::string isolated(std::string_view name) { return "<bdi>" + html_text(name) + "</bdi>"; }

// Appends `name` to a text that takes no markup (a hover text, the page's title), between the
// characters FSI and PDI, which isolate its direction there as <bdi> does in element content.
void append_isolated_text(fmt::memory_buffer& out, std::string_view name) {
  out.append(std::string_view("\u2068"));
  append_html_text(out, name);
  out.append(std::string_view("\u2069"));
}

// Works on whole numbers, with the fraction padded to two digits: 1205 gives "12.05" and 7 gives
// "0.07".
void append_price(fmt::memory_buffer& out, std::uint16_t hundredths) {
  fmt::format_to(fmt::appender(out), "{}.{:02}", hundredths / 100, hundredths % 100);
}

std::string price_text(std::uint16_t hundredths) {
  fmt::memory_buffer out;
  append_price(out, hundredths);
  return fmt::to_string(out);
}

// The current prices of a toll's matrices, shaded from the lowest (bucket 0) to the highest.
struct PriceScale {
  std::uint16_t lowest = 0;
  std::uint16_t highest = 0;
  bool any = false;

  // The place of `price` among the colours. It has to lie between `lowest` and `highest`, as each
  // current price of the toll that the scale was made from does.
  [[nodiscard]] std::size_t bucket(std::uint16_t price) const {
    // With one price level there is nothing to compare, so it takes the middle colour instead of
    // looking like a lowest price.
    if (highest == lowest) {
      return price_colours.size() / 2;
    }
    // The + 1 keeps the highest price inside the last bucket. With 5 colours and prices from 100
    // to 199, the price 199 gives 99 * 5 / 100 = 4; divided by 99 it would give 5, one past the
    // last colour.
    return std::size_t{static_cast<std::uint32_t>(price - lowest) * price_colours.size() /
                       (static_cast<std::uint32_t>(highest - lowest) + 1)};
  }
};

// Spans both matrices, so that a colour means the same prices for cars and for motorcycles.
// Obsolete prices are left out because they have a fill of their own and would only stretch the
// scale.
PriceScale price_scale_of(const DrawnToll& toll) {
  PriceScale scale;
  for (const DrawnMatrix& matrix : toll.matrices) {
    for (const Cell& cell : matrix.cells) {
      if (static_cast<CellFinding::Kind>(cell.kind) != CellFinding::Kind::Current) {
        continue;
      }
      // The first current price sets both ends. Starting from the default 0 would hold `lowest` at
      // 0 whatever the prices are.
      if (!scale.any) {
        scale = {.lowest = cell.price, .highest = cell.price, .any = true};
      }
      scale.lowest = std::min(scale.lowest, cell.price);
      scale.highest = std::max(scale.highest, cell.price);
    }
  }
  return scale;
}

// The fill of a cell: a price bucket's colour, the hatching, or the colour of its kind.
std::string_view cell_fill(const Cell& cell, const PriceScale& scale) {
  switch (static_cast<CellFinding::Kind>(cell.kind)) {
    case CellFinding::Kind::Current:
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

// The fills in the order in which a matrix of small cells draws them; `fill_index` gives a
// cell's place in it.
constexpr std::size_t fill_count = price_colours.size() + 3;

// Undoes `fill_index`: the price buckets come first, then obsolete, missing and same station. Both
// have to change together and agree with `cell_fill`, or small cells would get other colours than
// labelled ones.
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

}  // namespace

// All that is kept between the calls of a run, for `PageRenderer` to read at its end. The lists of
// messages and of audit errors are capped by `listed_messages` while their counts go on, so that
// the page can say how many it leaves out.
struct HtmlReportState {
  HtmlLimits limits;
  std::optional<ReplacementFile> file;  // the page, written and not yet renamed into place
  // Set when the replacement file could not be created, and kept until `commit` reports it.
  std::optional<std::string> write_error;
  std::optional<RunOptions> run;
  std::string started_at;
  std::vector<PriceFileRow> price_files;
  // The index in `price_files` of the row made for a path, so that the counts that come later find
  // their row.
  std::unordered_map<std::string, std::size_t> price_file_by_path;
  std::vector<std::string> messages;
  std::size_t message_count = 0;
  std::vector<std::string> audit_errors;
  std::size_t audit_error_count = 0;
  std::optional<std::array<std::uint32_t, 2>> stored;  // cars, motorcycles
  std::size_t kept = 0;
  std::optional<std::string> toll_file;
  std::optional<std::size_t> toll_count;
  std::optional<std::string> output;
  // In file order: a toll's `index` is its place here.
  std::vector<TollRow> tolls;
  std::size_t qualifying = 0;    // tolls that would be drawn without the limits
  std::vector<DrawnToll> drawn;  // the tolls to draw so far, in rank order
  // The price files that cells name, each once; the last one looked up, by its text's address,
  // saves hashing it again for the next cells of the same file.
  std::vector<std::string> sources;
  std::unordered_map<std::string, std::uint32_t> source_ids;
  std::string_view last_source;
  std::uint32_t last_source_id = 0;

  std::uint32_t source_id(std::string_view source);
  void consider_drawing(const TollOutcome& toll, const TollRow& row);
  DrawnToll drawn_toll(const TollOutcome& toll, const TollRow& row);
  // The cells of `matrix`, changed ones marked.
  void take_cells(DrawnMatrix& matrix, const std::vector<CellFinding>& findings);
};

std::uint32_t HtmlReportState::source_id(std::string_view source) {
  // The same address and length are taken for the same text, without comparing or hashing. This
  // rests on the price table holding the names in place: if the memory of one name were reused for
  // another of equal length, the cells would get the wrong file.
  if (source.data() == last_source.data() && source.size() == last_source.size()) {
    return last_source_id;
  }
  auto found = source_ids.find(std::string(source));
  if (found == source_ids.end()) {
    // The id is the number of sources before the append below, which is the index that the name
    // gets there.
    found =
        source_ids.emplace(std::string(source), static_cast<std::uint32_t>(sources.size())).first;
    sources.emplace_back(source);
  }
  last_source = source;
  last_source_id = found->second;
  return found->second;
}

// Keeps the toll's cells when it ranks among the tolls to draw: in rank order, as many as the
// limits allow, skipping a toll too large to fit on its own and stopping at the first that does
// not fit. A toll that drops out never comes back, since later tolls only add to those before.
void HtmlReportState::consider_drawing(const TollOutcome& toll, const TollRow& row) {
  // The same sum as `DrawnToll::cells`, needed before there is a `DrawnToll` to ask.
  const std::size_t cells = 2 * toll.stations.size() * toll.stations.size();
  // A toll too large on its own leaves the kept tolls as they are, even those that it outranks.
  if (cells > limits.drawn_cells) {
    return;
  }
  // The first kept toll that the new one outranks. Tolls come in file order, so the new one has
  // the highest index yet and goes behind those with equally many problems.
  const auto position =
      static_cast<std::size_t>(std::find_if(drawn.begin(), drawn.end(),
                                            [&](const DrawnToll& other) {
                                              return ranks_before(row.problems, row.index, other);
                                            }) -
                               drawn.begin());
  std::size_t cells_before = 0;
  for (std::size_t i = 0; i < position; ++i) {
    cells_before += drawn[i].cells();
  }
  // The new toll is the first that does not fit, so the list ends before it: the tolls that rank
  // below it go as well, even though they fitted until now.
  if (position >= limits.heat_map_tolls || cells_before + cells > limits.drawn_cells) {
    drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(position), drawn.end());
    return;
  }
  drawn.insert(drawn.begin() + static_cast<std::ptrdiff_t>(position), drawn_toll(toll, row));
  // The insertion may push later tolls over a limit; they are cut off from the first one that
  // passes it. With 200 cells allowed and tolls of 7 and 5 stations kept (98 + 50), one of 6
  // stations (72) ranking between them gives the sums 98, 170 and 220, so the toll of 5 stations
  // goes.
  std::size_t total = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    total += drawn[i].cells();
    if (i >= limits.heat_map_tolls || total > limits.drawn_cells) {
      drawn.erase(drawn.begin() + static_cast<std::ptrdiff_t>(i), drawn.end());
      break;
    }
  }
}

// Copies what the page needs of `toll` except the cells, which come through `take_cells`. `row`
// must have its index, problems and counts already.
DrawnToll HtmlReportState::drawn_toll(const TollOutcome& toll, const TollRow& row) {
  DrawnToll drawn_toll;
  drawn_toll.toll_id = toll.toll_id;
  drawn_toll.index = row.index;
  drawn_toll.problems = row.problems;
  drawn_toll.stations = toll.stations;
  drawn_toll.unmatched_stations = toll.unmatched;
  // Holds views of the strings in `toll.unmatched`, which stay in place for the whole call.
  // Stations are matched by normal form, so every section that shares an unmatched form is marked.
  std::unordered_set<std::string_view> unmatched;
  for (const UnmatchedStation& station : toll.unmatched) {
    unmatched.insert(station.normal_form);
  }
  for (const std::string& station : toll.stations) {
    drawn_toll.unmatched.push_back(unmatched.contains(station));
  }
  const std::size_t n = toll.stations.size();
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleOutcome& outcome = toll.vehicles[v];
    DrawnMatrix& matrix = drawn_toll.matrices[v];
    matrix.vehicle = outcome.vehicle;
    matrix.counts = row.vehicles[v];
    for (const ChangedPrice& changed : outcome.changed) {
      // A pair outside the matrix is dropped, since its position could be that of another cell.
      // Positions run row by row: with n = 5, entry 2 and exit 3 give 2 * 5 + 3 = 13.
      if (changed.entry < n && changed.exit < n) {
        matrix.previous.emplace_back(std::size_t{changed.entry} * n + changed.exit,
                                     changed.old_price);
      }
    }
    // `write_labelled_cells` goes through the old prices once, in step with the cells, and would
    // miss some if they were not in order of position.
    std::sort(matrix.previous.begin(), matrix.previous.end());
  }
  return drawn_toll;
}

void HtmlReportState::take_cells(DrawnMatrix& matrix, const std::vector<CellFinding>& findings) {
  matrix.cells.clear();
  matrix.cells.reserve(findings.size());
  for (const CellFinding& finding : findings) {
    Cell cell;
    cell.kind = static_cast<std::uint32_t>(finding.kind);
    // The other kinds name no price file. Their `source` stays 0, which is also the id of the
    // first real source, so look it up only for these two kinds.
    if (finding.kind == CellFinding::Kind::Current || finding.kind == CellFinding::Kind::Obsolete) {
      cell.price = finding.price;
      cell.year = finding.year;
      cell.source = source_id(finding.source);
    }
    matrix.cells.push_back(cell);
  }
  // Marked from the old prices kept at check time, as the findings themselves do not say which
  // cells changed.
  for (const auto& [at, old_price] : matrix.previous) {
    if (at < matrix.cells.size()) {
      matrix.cells[at].changed = 1;
    }
  }
}

namespace {

// Draws the pieces of the page from what the report kept.
class PageRenderer {
 public:
  PageRenderer(HtmlReportState& state, PageWriter& page) : state_(state), page_(page) {}

  void write(const RunTotals& totals) {
    write_head();
    write_header();
    write_price_files();
    // check-prices reads no toll file: its page ends with the price files. check-stations
    // rebuilds nothing: its tolls have their stations and no matrices.
    if (state_.run && state_.run->toll_file) {
      write_tolls(totals);
      if (!checks_stations()) {
        write_heat_maps();
      }
    }
    page_.markup(page_end);
    // Sends out what is left in the buffer; the end of the page would otherwise not reach the
    // file.
    page_.flush();
  }

 private:
  // Chooses the station form of the totals and the table, and leaves out the heat maps. False as
  // well when no run was announced.
  [[nodiscard]] bool checks_stations() const {
    return state_.run && state_.run->command == Command::CheckStations;
  }
  void write_head();
  // The command and its toll file, as HTML.
  // The run's title, its toll file's name isolated for element content (`in_markup`) or for the
  // page's title.
  [[nodiscard]] std::string title(bool in_markup) const;
  void write_header();
  void write_price_files();
  void write_messages(std::string_view heading, std::string_view id,
                      const std::vector<std::string>& listed, std::size_t count);
  void write_tolls(const RunTotals& totals);
  void write_toll_row(const TollRow& toll);
  void write_unmatched_names(const std::vector<UnmatchedStation>& stations);
  void write_heat_maps();
  void write_legend();
  void write_toll_section(const DrawnToll& toll, HeatMapForm form);
  void write_heat_map(const DrawnToll& toll, const DrawnMatrix& matrix, HeatMapForm form,
                      const PriceScale& scale);
  void write_station_labels(const DrawnToll& toll, int margin, int cell_px, int font_px);
  void write_labelled_cells(const DrawnToll& toll, const DrawnMatrix& matrix,
                            const PriceScale& scale);
  void write_small_cells(const DrawnToll& toll, const DrawnMatrix& matrix, const PriceScale& scale);
  void write_changed_marks(const DrawnToll& toll, const DrawnMatrix& matrix);
  void write_unmatched_marks(const DrawnToll& toll);

  HtmlReportState& state_;
  PageWriter& page_;
};

void PageRenderer::write_head() {
  page_.markup(page_start);
  page_.markup("trel-toll-tool ");
  page_.markup(title(false));
  page_.markup(page_styles);
  page_.format(hatch_definition, obsolete_colour, obsolete_stripe_colour);
}

// Gives "run" when `run_started` was never called. The file name is made HTML in both forms, so
// that callers add the result to the page without escaping it again.
std::string PageRenderer::title(bool in_markup) const {
  if (!state_.run) {
    return "run";
  }
  std::string title(command_name(state_.run->command));
  if (state_.run->toll_file) {
    title += ' ';
    if (in_markup) {
      title += isolated(*state_.run->toll_file);
    } else {
      fmt::memory_buffer name;
      append_isolated_text(name, *state_.run->toll_file);
      title += fmt::to_string(name);
    }
  }
  return title;
}

void PageRenderer::write_header() {
  const std::optional<RunOptions>& run = state_.run;
  page_.format(header_start, title(true));
  if (run) {
    page_.format(run_fact, "Command", command_name(run->command));
    if (run->year) {
      page_.format(run_fact, "Obsolescence judged by",
                   fmt::format("{}: prices of earlier years are obsolete", *run->year));
    }
    page_.format(run_fact, "Price directory", isolated(run->price_directory));
  }
  // The path reported when the toll file was read comes first. If it was never read, the path in
  // the run's options stands in, and no number of tolls is shown.
  std::optional<std::string> toll_file = state_.toll_file;
  if (!toll_file && run) {
    toll_file = run->toll_file;
  }
  if (toll_file) {
    page_.format(run_fact, "Toll file",
                 state_.toll_count
                     ? fmt::format("{} ({} tolls)", isolated(*toll_file), *state_.toll_count)
                     : isolated(*toll_file));
  }
  // Falls back in the same way: until `output_written` is called, the path asked for is shown.
  std::optional<std::string> output = state_.output;
  if (!output && run) {
    output = run->output;
  }
  if (output) {
    page_.format(run_fact, "Rebuilt toll file", isolated(*output));
  }
  if (!state_.started_at.empty()) {
    page_.format(run_fact, "Run started", state_.started_at);
  }
  page_.markup(header_end);
}

void PageRenderer::write_price_files() {
  page_.markup(price_files_start);
  for (const PriceFileRow& file : state_.price_files) {
    page_.format(price_file_row, isolated(file.path), price_file_kind_name(file.kind),
                 file.vehicle ? vehicle_text(*file.vehicle) : std::string_view("both"), file.year,
                 file.stored_cars, file.stored_motorcycles);
  }
  page_.markup(price_files_table_end);
  write_messages("Loader messages", "loader-messages", state_.messages, state_.message_count);
  write_messages("Loader errors", "loader-errors", state_.audit_errors, state_.audit_error_count);
  // Missing when the run ended before `prices_loaded`; the audit line is then left out instead of
  // showing zeros.
  if (state_.stored) {
    page_.format(audit, (*state_.stored)[0], (*state_.stored)[1], state_.kept,
                 state_.audit_error_count);
  }
  page_.markup(price_files_end);
}

void PageRenderer::write_messages(std::string_view heading, std::string_view id,
                                  const std::vector<std::string>& listed, std::size_t count) {
  // Asks for the full count and not for the list, which a limit of 0 would leave empty although
  // there were messages.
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
  // The list is capped and the count is not: 120 messages with 100 of them listed leave 20 to
  // mention.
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
  // Has to happen before the rows are written, since a row links to a toll's section only when
  // `drawn` is set. Tolls dropped from `drawn` by then get no link to a section that the page
  // lacks.
  for (const DrawnToll& toll : state_.drawn) {
    state_.tolls[toll.index].drawn = true;
  }
  // Sorts pointers and not the rows, so that `tolls` stays in file order and each `index` still
  // names its row.
  std::vector<const TollRow*> ranked;
  ranked.reserve(state_.tolls.size());
  for (const TollRow& toll : state_.tolls) {
    ranked.push_back(&toll);
  }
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
    page_.format(station_row_start, toll.problems > 0 ? "problem" : "", id, toll.stations);
    write_unmatched_names(toll.unmatched);
    page_.markup(toll_row_end);
    return;
  }
  // Problems come before the skipped look: a toll that was not rebuilt but has unmatched stations
  // is shown as a problem.
  const std::string_view row_class = toll.problems > 0 ? "problem" : toll.rebuilt ? "" : "skipped";
  const std::string rebuilt = toll.rebuilt ? "yes" : fmt::format("skipped: {} rules", toll.rules);
  page_.format(toll_row_start, row_class, toll.drawn ? fmt::format(toll_link, toll.index, id) : id,
               toll.stations, rebuilt);
  for (const VehicleCounts& counts : toll.vehicles) {
    // Without a rebuild there are no counts, and zeros would read as a toll that was checked and
    // found complete.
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
      // Each suggestion is isolated by itself, so that the direction of one name does not move the
      // commas or its neighbours. The joined text is HTML already and must not be escaped again.
      std::string names;
      for (const std::string& suggestion : station.suggestions) {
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
  page_.format(heat_map_count, state_.drawn.size(), state_.qualifying);
  if (state_.qualifying > state_.drawn.size()) {
    page_.format(heat_maps_left_out, state_.qualifying - state_.drawn.size());
  }
  // Hover text for every cell while the page's allowance lasts, for the tolls with the most
  // problems first: a toll is drawn so in memory, and in small cells once it does not fit.
  std::size_t labelled_bytes = 0;
  // Cleared by the first toll that does not fit and not set again, which also ends the rendering
  // into memory. With 1000 bytes allowed and sections of 600, 500 and 300 bytes, the first is
  // labelled and the other two are drawn small, although 300 would still fit.
  bool labelled = true;
  for (const DrawnToll& toll : state_.drawn) {
    // A toll with more stations than this is drawn tiny whatever is left of the allowance, uses
    // none of it and does not end the labelling of the tolls after it.
    if (toll.stations.size() > state_.limits.labelled_stations) {
      write_toll_section(toll, HeatMapForm::Tiny);
      continue;
    }
    if (labelled) {
      // A writer without a file collects the section, so that its exact size is known before any
      // of it reaches the page. It is then copied to the page, or thrown away and the toll written
      // again in small cells.
      PageWriter section(nullptr);
      PageRenderer(state_, section).write_toll_section(toll, HeatMapForm::Labelled);
      if (labelled_bytes + section.written().size() <= state_.limits.labelled_bytes) {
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
  // Each swatch takes a width of 14, so the item widens with the number of colours.
  page_.format(legend_item, price_colours.size(), price_colours.size() * 14, swatches,
               "current price, from the toll's lowest to its highest");
  page_.format(legend_item, 1, 14, fmt::format(swatch, 0, obsolete_fill),
               "obsolete: from a year before the one judged by");
  page_.format(legend_item, 1, 14, fmt::format(swatch, 0, missing_colour), "missing");
  page_.format(legend_item, 1, 14, fmt::format(edged_swatch, same_station_colour), "same station");
  // The marks have the same shape as those that `write_changed_marks` draws for row 0 and column
  // 0; a change there has to be repeated here for the legend to stay true.
  page_.format(legend_item, 1, 14,
               fmt::format(swatch, 0, price_colours[3]) +
                   fmt::format(changed_marks, "M.3 .5h.4", "M.32 .5h.36"),
               "changed from the previous matrix");
  page_.format(unmatched_sample, "✗ STATION");
  page_.markup(legend_end);
}

// Writes one toll in the given form: its heading, its unmatched stations, its price scale and both
// heat maps. It writes to this renderer's own page writer, which is how `write_heat_maps` can try
// out a section in memory.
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
      page_.format(unmatched_item, isolated(station.normal_form), isolated(station.section_id),
                   suggestions.empty() ? std::string() : fmt::format(suggested_names, suggestions));
    }
    page_.markup(unmatched_list_end);
  }
  // Worked out once and handed to both heat maps, so that they match the strip of colours written
  // above them.
  const PriceScale scale = price_scale_of(toll);
  // A toll without a current price has no lowest or highest price to name, so the strip is left
  // out.
  if (scale.any) {
    std::string swatches;
    for (std::size_t i = 0; i < price_colours.size(); ++i) {
      swatches += fmt::format(swatch, i, price_colours[i]);
    }
    page_.format(price_scale, price_text(scale.lowest), swatches, price_text(scale.highest));
  }
  page_.markup(pair_start);
  for (const DrawnMatrix& matrix : toll.matrices) {
    write_heat_map(toll, matrix, form, scale);
  }
  page_.markup(pair_end);
  page_.markup(toll_end);
}

void PageRenderer::write_heat_map(const DrawnToll& toll, const DrawnMatrix& matrix,
                                  HeatMapForm form, const PriceScale& scale) {
  const int cell_px = form == HeatMapForm::Labelled ? labelled_cell_px
                      : form == HeatMapForm::Small  ? small_cell_px
                                                    : tiny_cell_px;
  const int font_px = form == HeatMapForm::Labelled ? label_font_px : small_label_font_px;
  const auto n = static_cast<int>(toll.stations.size());
  // Room for the longest label, at a width per character that upper-case names do not pass.
  int margin = 2 * cell_px;
  if (form != HeatMapForm::Tiny) {
    std::size_t longest = 0;
    std::string cut;
    // Measures the labels as they will be drawn: cut to their greatest length, and with 2
    // characters more for the "✗ " that goes before an unmatched station.
    for (std::size_t i = 0; i < toll.stations.size(); ++i) {
      longest = std::max(longest, character_count(label_text(toll.stations[i], cut)) +
                                      (toll.unmatched[i] ? 2 : 0));
    }
    // Allows 17/25 of the font size per character and 10 more: 20 characters at a font size of 10
    // give 20 * 10 * 17 / 25 + 10 = 146. Multiplying before dividing keeps the whole-number
    // division from losing more than a fraction of a pixel.
    margin = static_cast<int>(longest) * font_px * 17 / 25 + 10;
  }
  // Serves as width and height alike: one margin, n cells and 2 pixels beyond the last cell.
  const int size = margin + n * cell_px + 2;
  const VehicleCounts& counts = matrix.counts;
  page_.format(heat_map_start, vehicle_text(matrix.vehicle), counts.found, counts.obsolete,
               counts.missing, counts.changed, vehicle_text(matrix.vehicle), n, form_text(form),
               size, size, size, size);
  if (form != HeatMapForm::Tiny) {
    write_station_labels(toll, margin, cell_px, font_px);
  }
  // The cells and marks that follow are placed in units of one cell, counted from the matrix's
  // corner, so their writers use plain row and column numbers whatever the form.
  page_.format(cells_start, margin, margin, cell_px);
  if (form == HeatMapForm::Labelled) {
    write_labelled_cells(toll, matrix, scale);
  } else {
    write_small_cells(toll, matrix, scale);
  }
  // Written after the cells, since SVG paints in document order and the cells would otherwise
  // cover the marks.
  write_changed_marks(toll, matrix);
  // The other two forms show unmatched stations in their labels, which a tiny heat map does not
  // have.
  if (form == HeatMapForm::Tiny) {
    write_unmatched_marks(toll);
  }
  page_.markup(cells_end);
  page_.markup(heat_map_end);
}

void PageRenderer::write_station_labels(const DrawnToll& toll, int margin, int cell_px,
                                        int font_px) {
  page_.format(axes_caption, font_px, margin - 4, margin - 4);
  page_.format(labels_start, font_px);
  // The baseline that centres a line of upper-case letters on its cell.
  const int centre = (cell_px * 10 + font_px * 7) / 20;
  // Holds the text of a cut label. `escaped` copies the label before the next round of the loop
  // overwrites it.
  std::string cut;
  for (std::size_t i = 0; i < toll.stations.size(); ++i) {
    std::string name = toll.unmatched[i] ? "✗ " : "";
    name += escaped(label_text(toll.stations[i], cut));
    const std::string_view label_class = toll.unmatched[i] ? "unmatched" : "station";
    // One offset serves both axes, as y for the row's label and as x for the column's. With a
    // margin of 100, cells of 20 and a font size of 10, station 2 is at 100 + 2 * 20 + (200 + 70)
    // / 20 = 153.
    const int at = margin + static_cast<int>(i) * cell_px + centre;
    page_.format(row_label, label_class, margin - 3, at, name);
    page_.format(column_label, label_class, at, margin - 3, name);
  }
  page_.markup(labels_end);
}

void PageRenderer::write_labelled_cells(const DrawnToll& toll, const DrawnMatrix& matrix,
                                        const PriceScale& scale) {
  const std::size_t n = toll.stations.size();
  // Moves along with the cells, so the sorted old prices are passed through once and not searched
  // for every cell.
  auto previous = matrix.previous.begin();
  // One buffer for all cells, cleared for each, which spares an allocation per cell.
  fmt::memory_buffer title;
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t column = 0; column < n; ++column) {
      const std::size_t at = row * n + column;
      // Relies on there being n * n cells: `run_finished` has removed the tolls that lack them.
      const Cell& cell = matrix.cells[at];
      title.clear();
      append_isolated_text(title, toll.stations[row]);
      title.append(std::string_view(" → "));
      append_isolated_text(title, toll.stations[column]);
      title.append(std::string_view(": "));
      switch (static_cast<CellFinding::Kind>(cell.kind)) {
        case CellFinding::Kind::SameStation:
          title.append(std::string_view("same station"));
          break;
        case CellFinding::Kind::Missing:
          title.append(std::string_view("missing"));
          break;
        case CellFinding::Kind::Current:
        case CellFinding::Kind::Obsolete:
          append_price(title, cell.price);
          fmt::format_to(fmt::appender(title), "{} ({}, ",
                         static_cast<CellFinding::Kind>(cell.kind) == CellFinding::Kind::Obsolete
                             ? " obsolete"
                             : "",
                         cell.year);
          append_isolated_text(title, state_.sources[cell.source]);
          title.push_back(')');
          break;
      }
      // Leaves behind the entries of earlier cells, so that `previous` stands at this cell's entry
      // or at a later one.
      while (previous != matrix.previous.end() && previous->first < at) {
        ++previous;
      }
      if (previous != matrix.previous.end() && previous->first == at) {
        fmt::format_to(fmt::appender(title), "; previous {:.2f}", previous->second);
      }
      page_.format(labelled_cell_start, column, row, cell_fill(cell, scale));
      page_.markup(std::string_view(title.data(), title.size()));
      page_.markup(labelled_cell_end);
    }
  }
}

// Draws runs of equal cells instead of single cells, which makes the page much smaller than
// labelled cells do. The price of that is detail: hover texts are given per row, with counts and
// no prices.
void PageRenderer::write_small_cells(const DrawnToll& toll, const DrawnMatrix& matrix,
                                     const PriceScale& scale) {
  const std::size_t n = toll.stations.size();
  // One path per fill, which gathers the runs of that fill from the whole matrix and becomes a
  // single element.
  std::array<fmt::memory_buffer, fill_count> runs;
  for (std::size_t row = 0; row < n; ++row) {
    std::size_t column = 0;
    while (column < n) {
      const std::size_t fill = fill_index(matrix.cells[row * n + column], scale);
      std::size_t end = column + 1;
      while (end < n && fill_index(matrix.cells[row * n + end], scale) == fill) {
        ++end;
      }
      // A run is a horizontal line along the middle of its row: columns 2 to 5 of row 3 give "M2
      // 3.5h4". It ends with its row at the latest, as `end` stops at n.
      fmt::format_to(fmt::appender(runs[fill]), "M{} {}.5h{}", column, row, end - column);
      column = end;
    }
  }
  for (std::size_t fill = 0; fill < fill_count; ++fill) {
    // A fill that no cell has gets no element.
    if (runs[fill].size() > 0) {
      page_.format(cell_runs, fill_at(fill),
                   std::string_view(runs[fill].data(), runs[fill].size()));
    }
  }
  // One hover text a row, over the row's cells.
  for (std::size_t row = 0; row < n; ++row) {
    // Starts from zero for each row; `found` is not used here.
    VehicleCounts counts;
    for (std::size_t column = 0; column < n; ++column) {
      const Cell& cell = matrix.cells[row * n + column];
      const auto kind = static_cast<CellFinding::Kind>(cell.kind);
      counts.obsolete += kind == CellFinding::Kind::Obsolete ? 1 : 0;
      counts.missing += kind == CellFinding::Kind::Missing ? 1 : 0;
      counts.changed += cell.changed;
    }
    page_.format(row_target_start, row, n);
    fmt::memory_buffer name;
    append_isolated_text(name, toll.stations[row]);
    page_.markup(std::string_view(name.data(), name.size()));
    page_.format(" → every exit: {} obsolete, {} missing, {} changed", counts.obsolete,
                 counts.missing, counts.changed);
    page_.markup(row_target_end);
  }
}

void PageRenderer::write_changed_marks(const DrawnToll& toll, const DrawnMatrix& matrix) {
  if (matrix.previous.empty()) {
    return;
  }
  const std::size_t n = toll.stations.size();
  fmt::memory_buffer edges;
  fmt::memory_buffer faces;
  for (const auto& [at, old_price] : matrix.previous) {
    // Both dashes are centred in the cell: the edge runs from .3 to .7 and the face from .32 to
    // .68, so the edge reaches .02 further at either end. Position 13 with n = 5 is column 13 % 5
    // = 3 of row 13 / 5 = 2 and gives the edge "M3.3 2.5h.4".
    fmt::format_to(fmt::appender(edges), "M{}.3 {}.5h.4", at % n, at / n);
    fmt::format_to(fmt::appender(faces), "M{}.32 {}.5h.36", at % n, at / n);
  }
  page_.format(changed_marks, std::string_view(edges.data(), edges.size()),
               std::string_view(faces.data(), faces.size()));
}

void PageRenderer::write_unmatched_marks(const DrawnToll& toll) {
  fmt::memory_buffer marks;
  for (std::size_t i = 0; i < toll.stations.size(); ++i) {
    if (toll.unmatched[i]) {
      // Negative coordinates fall in the margin, which is two cells wide in this form. Station i
      // gets a dash from -1.6 to -0.6 to the left of its row and another one above its column.
      fmt::format_to(fmt::appender(marks), "M-1.6 {0}.5h1M{0}.5 -1.6v1", i);
    }
  }
  if (marks.size() > 0) {
    page_.format(unmatched_marks, std::string_view(marks.data(), marks.size()));
  }
}

}  // namespace

// Keeps the path and the limits only; no file is created before `run_finished`.
HtmlReport::HtmlReport(std::string path, HtmlLimits limits)
    : path_(std::move(path)), state_(std::make_unique<HtmlReportState>()) {
  state_->limits = limits;
}

// Defined here, where `HtmlReportState` is a complete type, because the `unique_ptr` that holds it
// has to be able to delete it.
HtmlReport::~HtmlReport() = default;

void HtmlReport::run_started(const RunOptions& run) {
  state_->run = run;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // `fmt::gmtime` splits the time up in UTC, so the text holds whatever the time zone of the
  // machine.
  state_->started_at = fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(now));
}

void HtmlReport::price_file_announced(const PriceFileAnnounced& file) {
  // The size before the append is the index of the new row. If a path is announced again, later
  // counts go to its newest row.
  state_->price_file_by_path[file.path] = state_->price_files.size();
  state_->price_files.push_back(
      {.path = file.path, .kind = file.kind, .vehicle = file.vehicle, .year = file.year});
}

void HtmlReport::price_file_loaded(const PriceFileLoaded& file) {
  const auto found = state_->price_file_by_path.find(file.path);
  // Counts for a path that was never announced have no row to go to and are ignored.
  if (found != state_->price_file_by_path.end()) {
    PriceFileRow& row = state_->price_files[found->second];
    row.stored_cars = file.stored_cars;
    row.stored_motorcycles = file.stored_motorcycles;
  }
}

void HtmlReport::loader_warning(const LoaderWarning& warning) {
  // Counted before the limit is checked, so that messages which are not listed still show in the
  // total.
  ++state_->message_count;
  if (state_->messages.size() >= state_->limits.listed_messages) {
    return;
  }
  std::string message;
  if (warning.path && warning.kind != WarningKind::DirectoryNotFound) {
    message = *warning.path;
    if (warning.line_number) {
      message += fmt::format(":{}", *warning.line_number);
    }
    message += ": ";
  }
  message += warning.kind == WarningKind::UnreadableFile && warning.text.empty()
                 ? "the file cannot be read"
                 : warning.text;
  state_->messages.push_back(std::move(message));
}

void HtmlReport::prices_loaded(const PricesLoaded& prices) {
  state_->stored = std::array<std::uint32_t, 2>{prices.audit.cars, prices.audit.motorcycles};
  state_->kept = prices.kept;
  // The full number of errors, taken apart from the loop below, which stops at the limit.
  state_->audit_error_count = prices.audit.errors.size();
  for (const PriceLoadError& error : prices.audit.errors) {
    if (state_->audit_errors.size() >= state_->limits.listed_messages) {
      break;
    }
    // An error about a whole file has no line.
    state_->audit_errors.push_back(
        error.line.empty() ? fmt::format("{}: {}", error.file, error.message)
                           : fmt::format("{}:{}: {}", error.file, error.line, error.message));
  }
}

// Has to come before the first `toll_checked`, which asks the number of tolls whether the file is
// a small one. Without that number, tolls without problems are not drawn.
void HtmlReport::toll_file_read(std::string_view path, std::size_t tolls) {
  state_->toll_file = std::string(path);
  state_->toll_count = tolls;
}

// Keeps a table row for every toll and offers the toll for drawing if it qualifies. The cells are
// not part of `toll` here; they are asked for later, and only for the tolls that are still kept.
void HtmlReport::toll_checked(const TollOutcome& toll) {
  TollRow row;
  row.toll_id = toll.toll_id;
  // Taken before the row is appended, which makes it the row's place in `tolls`; `write_tolls`
  // looks the row up by it.
  row.index = state_->tolls.size();
  row.stations = toll.stations.size();
  row.rules = toll.rules;
  row.rebuilt = toll.rebuilt;
  row.unmatched = toll.unmatched;
  row.problems = toll.unmatched.size();
  for (std::size_t v = 0; v < toll.vehicles.size(); ++v) {
    const VehicleOutcome& outcome = toll.vehicles[v];
    row.vehicles[v] = {.found = outcome.found,
                       .obsolete = outcome.obsolete,
                       .missing = outcome.missing,
                       .changed = static_cast<std::uint32_t>(outcome.changed.size())};
    // Obsolete and missing prices count only for a rebuilt toll, unmatched stations in any case. A
    // rebuilt toll with 2 unmatched stations, 3 obsolete and 1 missing car prices and 4 missing
    // motorcycle prices has 10 problems.
    if (toll.rebuilt) {
      row.problems += std::uint64_t{outcome.obsolete} + outcome.missing;
    }
  }
  const bool small_file =
      state_->toll_count && *state_->toll_count <= state_->limits.small_toll_file;
  // In a large file only tolls with problems qualify; in a small one the others do too.
  // `qualifying` goes up before the limits have their say, so that the page can tell how many heat
  // maps it leaves out.
  if (toll.rebuilt && !toll.stations.empty() && (row.problems > 0 || small_file)) {
    ++state_->qualifying;
    state_->consider_drawing(toll, row);
  }
  // Moved only now, as `consider_drawing` still reads the row.
  state_->tolls.push_back(std::move(row));
}

// Ask after the last toll has been checked: until then a toll with more problems can still push
// out one that is named here. The tolls are kept by rank and returned in file order.
std::vector<std::size_t> HtmlReport::tolls_wanting_cells() const {
  std::vector<std::size_t> tolls;
  for (const DrawnToll& toll : state_->drawn) {
    tolls.push_back(toll.index);
  }
  std::sort(tolls.begin(), tolls.end());
  return tolls;
}

void HtmlReport::toll_cells(std::size_t index, const std::vector<CellFinding>& car,
                            const std::vector<CellFinding>& motorcycle) {
  for (DrawnToll& toll : state_->drawn) {
    const std::size_t n = toll.stations.size();
    // Both matrices have to be complete, or neither is taken. A toll that is no longer kept
    // matches no index here, so its cells are ignored.
    if (toll.index == index && car.size() == n * n && motorcycle.size() == n * n) {
      state_->take_cells(toll.matrices[0], car);
      state_->take_cells(toll.matrices[1], motorcycle);
    }
  }
}

void HtmlReport::output_written(std::string_view path) { state_->output = std::string(path); }

void HtmlReport::run_finished(const RunTotals& totals) {
  // A toll whose cells never came is not drawn.
  std::erase_if(state_->drawn, [](const DrawnToll& toll) {
    const std::size_t n = toll.stations.size();
    return toll.matrices[0].cells.size() != n * n || toll.matrices[1].cells.size() != n * n;
  });
  auto created = ReplacementFile::create(path_);
  if (const auto* error = std::get_if<std::string>(&created)) {
    // Nothing is rendered in this case; the message waits for `commit`.
    state_->write_error = *error;
    return;
  }
  // The file is moved into the state before the writer takes its address, and it has to stay there
  // after this call, until `commit`.
  ReplacementFile& file = state_->file.emplace(std::move(std::get<ReplacementFile>(created)));
  PageWriter page(&file);
  PageRenderer(*state_, page).write(totals);
}

// Call once, after `run_finished`. Returns nothing when the page is in place, or else the message
// to show, which begins with the page's path.
std::optional<std::string> HtmlReport::commit() {
  // With neither a file nor an error, `run_finished` was never reached, so there is no page to put
  // in place.
  if (!state_->file && !state_->write_error) {
    return fmt::format("{}: Unable to write file: the run did not finish", path_);
  }
  std::optional<std::string> error = state_->write_error;
  if (state_->file) {
    error = state_->file->commit();
    // Lets go of the file whether or not the commit succeeded; its outcome is already in `error`.
    state_->file.reset();
  }
  if (error) {
    return fmt::format("{}: Unable to write file: {}", path_, *error);
  }
  return std::nullopt;
}
