#pragma once

#include <string_view>
#include <vector>

#include "job_count.hpp"
#include "name_normalizer.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"

// Which price directories a load takes, in this order: the flat files, then the matrix files of
// each class of `matrix`, then the triangle files of each class of `triangle`.
struct LoadedDirectories {
  bool flat = false;
  std::vector<VehicleType> matrix{};
  std::vector<VehicleType> triangle{};
};

// Loads every price file under `price_directory`: the flat files, the matrix files for Car then
// Motorcycle, the triangle files for Car then Motorcycle. Between prices of the same year for one
// key, the one loaded later wins. Returns the merged audit of all loaders, in that order.
[[nodiscard]] PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer,
                                           std::string_view price_directory, Report& report,
                                           JobCount jobs = {});

// Loads the price files of `directories` under `price_directory` into `table`, handing what it
// finds to `report`: for each directory that the loader starts, "Directory {} not found" when it
// cannot be listed, then each file announced, its warnings, and what it stored. A problem that
// ends the run ends it after what comes before it in load order was reported. With more than one
// thread in `jobs`, the files are read side by side, a few ahead of the one whose prices reach
// the table, and their prices reach the table one file after the other in load order: the table,
// the audit and everything reported are the same for every number of threads.
[[nodiscard]] PriceLoaderAudit load_price_directories(const LoadedDirectories& directories,
                                                      PriceTable& table,
                                                      const NameNormalizer& normalizer,
                                                      std::string_view price_directory,
                                                      Report& report, JobCount jobs = {});
