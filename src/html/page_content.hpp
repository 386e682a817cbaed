#pragma once

// What the HTML view keeps of a run's findings until it writes its page: the run's facts, the
// price files and the loaders' messages, a row for each toll, and for the tolls it draws their
// stations and cells; and the limits that keep the page of a large run small enough to open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/findings.hpp"

// How much of a large run the HTML view draws, so that its page stays small enough to open.
struct HtmlLimits {
  // Tolls whose matrices are drawn, at most: those with the most problems first. Each has two
  // heat maps, Car and Motorcycle: 300 in a page at most.
  std::size_t heat_map_tolls = 150;
  // A toll file of at most this many tolls has every rebuilt toll drawn, not only those with a
  // problem.
  std::size_t small_toll_file = 200;
  // A matrix of more stations is drawn with tiny cells, without station labels.
  std::size_t labelled_stations = 150;
  // Cells of all the heat maps together, both vehicle classes counted: the tolls are taken in
  // rank order while their cells fit, a toll with more cells than this on its own being left
  // out. It bounds the memory that the kept cells take (8 bytes a cell) and the page's size.
  std::size_t drawn_cells = 2'000'000;
  // Bytes of page for the tolls whose cells have hover text of their own (about 100 bytes a
  // cell), in rank order; from the first toll that does not fit, matrices are drawn with small
  // cells and one hover text per row.
  std::size_t labelled_bytes = 28'000'000;
  // Loader messages and audit errors listed, each; the page says how many more there are.
  std::size_t listed_messages = 1000;
};

// A price file as the page lists it.
struct PriceFileRow {
  std::string path;
  PriceFileKind kind = PriceFileKind::Flat;
  std::optional<VehicleType> vehicle;
  std::uint16_t year = 0;
  std::uint32_t stored_cars = 0;
  std::uint32_t stored_motorcycles = 0;
};

// The counts of one vehicle class of a toll.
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
  return problems != other.problems ? problems > other.problems : index < other.index;
}

// A cell of a matrix to draw, in eight bytes: the cells of hundreds of tolls are kept until the
// page is written.
struct Cell {
  std::uint16_t price = 0;  // hundredths; Current and Obsolete
  std::uint16_t year = 0;
  std::uint32_t source : 29 = 0;  // index into the sources of the drawn tolls
  std::uint32_t kind : 2 = 0;     // a CellFinding::Kind
  std::uint32_t changed : 1 = 0;
};
static_assert(sizeof(Cell) == 8);

// A matrix of a drawn toll: its counts, its cells and the old prices of its changed cells.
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

  [[nodiscard]] std::size_t cells() const { return 2 * stations.size() * stations.size(); }
};

// Everything the page shows but the drawn tolls, in the order the findings came.
struct PageContent {
  HtmlLimits limits{};
  std::optional<RunOptions> run{};
  std::string command_name{};
  std::string started_at{};
  std::vector<PriceFileRow> price_files{};
  std::unordered_map<std::string, std::size_t> price_file_by_path{};
  std::vector<std::string> messages{};  // the loaders' messages, as many as the page lists
  std::size_t message_count = 0;
  std::vector<std::string> audit_errors{};  // as many as the page lists
  std::size_t audit_error_count = 0;
  std::optional<std::array<std::uint32_t, 2>> stored{};  // cars, motorcycles
  std::size_t kept = 0;
  std::optional<std::string> toll_file{};
  std::optional<std::size_t> toll_count{};
  std::optional<std::string> output{};
  std::vector<TollRow> tolls{};  // in file order
};
