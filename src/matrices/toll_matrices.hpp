#pragma once

// The rebuilt price matrices of a toll, worked out from the loaded prices alone: which tolls are
// rebuilt, the matrix of each vehicle class with what its lookups found, the cells that changed
// against the previous matrix, and the counts over a toll file. Nothing here reads or writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prices/price_table.hpp"
#include "report/findings.hpp"
#include "stations/name_normalizer.hpp"
#include "toll_file/toll_file.hpp"

// The stations of a toll's sections as the price table knows them.
struct TollStations {
  std::vector<std::string> names{};          // normal forms, in section order
  std::vector<std::optional<NameId>> ids{};  // in the table, for names that have any price
};

// The normal forms of the names of `sections`, brought to it by `normalizer`, and their ids in
// `prices`.
[[nodiscard]] TollStations find_stations(const PriceTable& prices, const NameNormalizer& normalizer,
                                         const std::vector<Section>& sections);

// Whether a matrix's findings list every cell (`VehicleFindings::cells`) or only its obsolete
// and missing prices.
enum class CellListing : std::uint8_t { ProblemsOnly, EveryCell };

// A toll's matrix for one vehicle class, with what its lookups found.
struct RebuiltMatrix {
  Matrix matrix{};
  VehicleFindings findings{};  // counts, obsolete and missing prices; no previous matrix
};

// The matrix of `vehicle` prices of `prices` between `stations`, row = entry, column = exit, in
// currency units; 0 where both stations have the same name or no price is known. Its findings
// count the prices found, obsolete (from a year before `year`) and missing, and list the
// obsolete and missing ones in pair order, and every cell with `CellListing::EveryCell`.
[[nodiscard]] RebuiltMatrix compute_matrix(const PriceTable& prices, const TollStations& stations,
                                           VehicleType vehicle, int year,
                                           CellListing cells = CellListing::ProblemsOnly);

// Whether the matrices of `toll` are rebuilt: a single rule always, several when the first is
// the entry/exit price rule, none never.
[[nodiscard]] bool is_rebuilt(const Toll& toll);

// Rebuilds the Car and Motorcycle matrices of `toll` from `prices` when its rules call for it
// (prices before `year` being obsolete), and gives what was found, the previous matrices and the
// changed cells included. `station_ids` receives the price table's ids of the toll's stations
// (`TollStations::ids`), in section order.
[[nodiscard]] TollFindings rebuild_toll(const PriceTable& prices, const NameNormalizer& normalizer,
                                        Toll& toll, int year,
                                        std::vector<std::optional<NameId>>& station_ids);

// Adds the counts of `toll`, one toll of the toll file, to `totals`; the number of distinct
// unmatched stations is left to the caller.
void add_to_totals(const TollFindings& toll, RunTotals& totals);
