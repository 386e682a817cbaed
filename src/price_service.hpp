#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/exit_status.hpp"
#include "parallel/job_count.hpp"
#include "prices/price_table.hpp"
#include "report/fail_on.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"
#include "toll_file/background_toll_file.hpp"
#include "toll_file/toll_file.hpp"

// The stations of a toll's sections as the price table knows them.
struct TollStations {
  std::vector<std::string> names{};          // normal forms, in section order
  std::vector<std::optional<NameId>> ids{};  // in the table, for names that have any price
};

// Whether a matrix's findings list every cell (`VehicleOutcome::cells`) or only its obsolete
// and missing prices.
enum class CellListing : std::uint8_t { ProblemsOnly, EveryCell };

// A toll's matrix for one vehicle class, with what its lookups found.
struct MatrixOutcome {
  Matrix matrix{};
  VehicleOutcome findings{};  // counts, obsolete and missing prices; no previous matrix
};

// What build-matrix is asked to do.
struct BuildRequest {
  std::string toll_file;  // the toll file to read
  std::string output;     // where the rebuilt toll file goes
  int year = 0;           // prices from a year before this one are obsolete
  JobCount jobs{};        // the threads the rebuild may use
  // Whether each toll's unmatched stations are found even when the report does not want them
  // (--fail-on unmatched).
  bool find_unmatched = false;
};

// How build-matrix ended.
struct BuildOutcome {
  ExitStatus status = ExitStatus::Success;  // DataError when the toll file could not be loaded
  RunTotals totals{};
  // The diagnostic of a failure that ends the run (the output cannot be written, memory ran
  // out); the caller closes its reports before ending it with this line, so that no temporary
  // file is left behind.
  std::optional<std::string> fatal_error{};
};

// The program's central object: the loaded prices and the name normalizer, built once per run
// and only read afterwards. It does the work of the three commands.
class PriceService {
 public:
  // Reads the alias list and every price file under `price_directory`, handing what it finds
  // to `report`, the loader audit last; the price files are read on the threads of `jobs`.
  // Gives no service when the alias list cannot be read, having reported it.
  [[nodiscard]] static std::optional<PriceService> load(std::string_view price_directory,
                                                        Report& report, JobCount jobs = {});

  // A service over prices and a normalizer that are already loaded, whose audit recorded
  // `loader_errors` errors.
  PriceService(PriceTable prices, NameNormalizer normalizer, std::size_t loader_errors = 0);

  // Number of keys that hold a price.
  [[nodiscard]] std::size_t price_count() const { return prices_.size(); }
  // Number of errors in the loader audit.
  [[nodiscard]] std::size_t loader_error_count() const { return loader_errors_; }

  // Prints "Getting prices for {}", then "{exit} {hundredths}" for every price whose entry
  // station is exactly `entry_name` (not normalized), in the table's own order.
  void get_prices(std::string_view entry_name) const;

  // The normal forms of the sections' station names, and their ids in the price table.
  [[nodiscard]] TollStations find_stations(const std::vector<Section>& sections) const;

  // The matrix of `vehicle` prices between `stations`, row = entry, column = exit, in currency
  // units; 0 where both stations have the same name or no price is known. Its findings count
  // the prices found, obsolete (from a year before `year`) and missing, and list the obsolete
  // and missing ones in pair order, and every cell with `CellListing::EveryCell`.
  [[nodiscard]] MatrixOutcome compute_matrix(const TollStations& stations, VehicleType vehicle,
                                             int year,
                                             CellListing cells = CellListing::ProblemsOnly) const;

  // Takes the toll file of `request` from `reading`, rebuilds the Car and Motorcycle matrices
  // of every toll whose rules call for it (prices before `request.year` being obsolete), hands
  // each toll's outcome to `report`, then the cells of the tolls it asks for, and writes the whole
  // file to `request.output`, through a temporary file beside it. Returns DataError, having
  // reported why, when the toll file cannot be loaded; a failure to write the output comes back as
  // its diagnostic, and an earlier output file stays as it was.
  [[nodiscard]] BuildOutcome build_matrix(const BuildRequest& request, BackgroundTollFile& reading,
                                          Report& report) const;

  // Takes the toll file at `toll_file_path` from `reading` and hands each toll's outcome to
  // `report` (with the threads of `jobs`), with the stations that match no stored price and the
  // names to suggest for them; nothing is rebuilt or written. Gives the totals, or none, having
  // reported why, when the toll file cannot be loaded.
  [[nodiscard]] std::optional<RunTotals> check_stations(const std::string& toll_file_path,
                                                        BackgroundTollFile& reading, JobCount jobs,
                                                        Report& report) const;

  // Rebuilds the Car and Motorcycle matrices of `toll` when its rules call for it, and gives
  // what was found, the previous matrices and the changed cells included. `station_ids`
  // receives the price table's ids of the toll's stations (`TollStations::ids`), in section
  // order.
  [[nodiscard]] TollOutcome check_toll(Toll& toll, int year,
                                       std::vector<std::optional<NameId>>& station_ids) const;

 private:
  PriceTable prices_;
  NameNormalizer normalizer_;
  std::size_t loader_errors_ = 0;
};

// How a run ended, for the command line.
struct RunOutcome {
  ExitStatus status = ExitStatus::Success;
  FindingCounts counts{};  // what --fail-on weighs
  // A diagnostic that ends the run with status 101 (the output could not be written), to be
  // handed to `fatal` once the reports are closed.
  std::optional<std::string> fatal_error{};
};

// Runs the command of `run`, check-prices, get-prices (which needs `entry_name`), build-matrix
// (which needs `toll_file`, `output` and `year`, and may use the threads of `jobs`, one for each
// CPU when none) or check-stations (which needs `toll_file`), handing every finding to
// `report`, from `run_started` to `run_finished`. A run that ends early (the alias list or the
// toll file cannot be read, the output cannot be written) has no `run_finished`.
[[nodiscard]] RunOutcome run_command(const RunOptions& run, Report& report);
