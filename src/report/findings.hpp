#pragma once

// What the loaders, the matrix builder and the station checker find, as plain records handed to
// a `Report` in the order in which they are found. Renderings (the text on standard output, the
// JSON report, the HTML view) are built from these records alone. Every field has a default,
// so that a record is written with the fields that matter to it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "prices/price_audit.hpp"
#include "prices/price_file_kind.hpp"
#include "prices/price_table.hpp"
#include "run_options.hpp"

// A run begins: the first finding of every run.
struct RunStarted {
  std::string_view command_name{};  // the command's word, as the command line names it
  RunOptions options{};             // what the run is asked to do
};

// The name of `kind` in the reports.
constexpr std::string_view price_file_kind_name(PriceFileKind kind) {
  switch (kind) {
    case PriceFileKind::Flat:
      return "flat";
    case PriceFileKind::Matrix:
      return "matrix";
    case PriceFileKind::Triangle:
      break;
  }
  return "triangle";
}

// A loader begins its directory: "Loading flat prices", "Loading matrix Car", "Loading triangle
// matrix".
struct LoaderStarted {
  PriceFileKind kind = PriceFileKind::Flat;
  std::optional<VehicleType> vehicle{};  // none for flat files, which hold both classes
};

// A price file is about to be read: "Loading {} -> year {}" and its siblings.
struct PriceFileAnnounced {
  std::string path{};       // under the price directory, as diagnostics name it
  std::string file_name{};  // the source of every price it gives
  PriceFileKind kind = PriceFileKind::Flat;
  std::optional<VehicleType> vehicle{};
  std::uint16_t year = 0;
};

// A price file announced before has been read: what it stored (replacements included, as the
// audit counts them). A file that could not be opened stored nothing.
struct PriceFileLoaded {
  std::string path{};
  std::uint32_t stored_cars = 0;
  std::uint32_t stored_motorcycles = 0;
};

// What a loader stepped over, and the fields that say more of it.
enum class WarningKind : std::uint8_t {
  DirectoryNotFound,  // a price directory that is not there: `path`
  InvalidAliasLine,   // an alias list's line without exactly one comma: `path`, `line_number`,
                      // `line`
  InvalidLineLength,  // a matrix row with another number of cells than the header: `path`,
                      // `line_number`, the row's station as `entry`
  InvalidPrice,       // a triangle cell that gives no price, one per price: `path`,
                      // `line_number`, the stations of the pair as `entry` and `exit`
  UnreadableFile,     // a price file skipped because it cannot be opened: `path`, `reason`
};

// Something a loader stepped over. Which fields it fills depends on its kind.
struct LoaderWarning {
  WarningKind kind = WarningKind::DirectoryNotFound;
  std::optional<std::string> path{};         // the file or directory concerned, when there is one
  std::optional<std::size_t> line_number{};  // counted from 1, when a line is concerned
  std::string line{};                        // the line as written, without its line end
  std::string entry{};                       // a station's normal form
  std::string exit{};                        // the other station's normal form
  std::error_code reason{};                  // why a file cannot be opened
};

// Every price file has been loaded: the merged audit ("Price loader audit : {}") and the number
// of keys that hold a price.
struct PricesLoaded {
  const PriceLoaderAudit& audit;
  std::size_t kept = 0;
};

// A price stored from the station that get-prices asks about.
struct ListedPrice {
  std::string_view exit{};  // the exit station's normal form, held by the price table
  VehicleType vehicle = VehicleType::Car;
  std::uint16_t price = 0;  // hundredths
};

// The prices that get-prices lists: those whose entry station is `entry`, in the table's own
// order.
struct PricesFromStation {
  std::string entry{};  // as asked, not normalized
  std::vector<ListedPrice> prices{};
  // When `entry` has no price as asked but its normal form (the alias list's included) has: that
  // form, and how many prices it has.
  std::optional<std::string> normal_form{};
  std::size_t normal_form_prices = 0;
};

// What one pair of different stations of a toll gave for one vehicle class.
enum class PairStatus : std::uint8_t { Current, Obsolete, Missing };

// A price that is obsolete or missing, in the order of the pairs (row by row).
struct PairFinding {
  std::uint32_t entry = 0;  // index of the entry section in the toll
  std::uint32_t exit = 0;   // index of the exit section
  PairStatus status = PairStatus::Missing;
  std::uint16_t price = 0;    // hundredths; Obsolete only
  std::uint16_t year = 0;     // Obsolete only
  std::string_view source{};  // the price file's name, held by the price table; Obsolete only
};

// A cell of the rebuilt matrix that differs, as a number, from the previous one.
struct ChangedPrice {
  std::uint32_t entry = 0;
  std::uint32_t exit = 0;
  double old_price = 0;  // currency units
  double new_price = 0;
};

// Every cell of a rebuilt matrix, for renderings that draw it (`Report::toll_cells`).
struct CellFinding {
  enum class Kind : std::uint8_t { SameStation, Current, Obsolete, Missing };
  Kind kind = Kind::Missing;
  std::uint16_t price = 0;  // hundredths; Current and Obsolete
  std::uint16_t year = 0;
  std::string_view source{};  // held by the price table
};

// One vehicle class of a rebuilt toll.
struct VehicleFindings {
  VehicleType vehicle = VehicleType::Car;
  std::uint32_t found = 0;  // the obsolete ones included
  std::uint32_t obsolete = 0;
  std::uint32_t missing = 0;
  std::vector<PairFinding> problems{};  // obsolete and missing prices, row by row
  // The toll's first matrix of this class's name before the rebuild, when it was n by n.
  std::optional<std::vector<std::vector<double>>> previous{};
  std::vector<ChangedPrice> changed{};  // empty without a previous matrix
  // Row by row, n by n, where the matrix builder is asked for them; never in `toll_checked`.
  std::vector<CellFinding> cells{};
};

// Empty findings for `vehicle`.
inline VehicleFindings make_vehicle_findings(VehicleType vehicle) {
  VehicleFindings outcome;
  outcome.vehicle = vehicle;
  return outcome;
}

// A station of a toll whose normal form is no station of any stored price.
struct UnmatchedStation {
  std::string section_id{};  // as in the toll file
  std::string normal_form{};
  std::vector<std::string> suggestions{};  // best first, at most three
  // The first suggestion is clearly ahead of the second, or alone: worth an alias line.
  bool best_is_clear = false;
  // No earlier section of the toll file had this normal form.
  bool first_appearance = false;
};

// What one toll of the toll file gave, in file order.
struct TollFindings {
  std::string toll_id{};
  std::size_t rules = 0;
  bool rebuilt = false;
  std::vector<std::string> stations{};  // the sections' normal forms, in section order
  std::array<VehicleFindings, 2> vehicles = {make_vehicle_findings(VehicleType::Car),
                                             make_vehicle_findings(VehicleType::Motorcycle)};
  std::vector<UnmatchedStation> unmatched{};  // filled where stations are checked
};

// The counts of one vehicle class over the whole toll file.
struct VehicleTotals {
  std::uint64_t found = 0;
  std::uint64_t obsolete = 0;
  std::uint64_t missing = 0;
  std::uint64_t changed = 0;
};

// The counts of a whole toll file, after its last toll.
struct RunTotals {
  std::size_t tolls = 0;
  std::size_t rebuilt = 0;
  std::size_t skipped = 0;
  std::array<VehicleTotals, 2> vehicles{};  // Car, then Motorcycle
  std::size_t unmatched_stations = 0;       // distinct normal forms
  std::size_t tolls_with_unmatched = 0;
};
