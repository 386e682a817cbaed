#pragma once

#include <span>
#include <string_view>

#include "parallel/job_count.hpp"
#include "prices/price_audit.hpp"
#include "prices/price_precedence.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"

// Loads every price file under `price_directory` into `table`, the directories in load order
// (`load_order`: the flat files, the matrix files for Car then Motorcycle, the triangle files for
// Car then Motorcycle), so that the price each key keeps is the one `price_precedence.hpp` says.
// Returns the merged audit of all files, in that order.
[[nodiscard]] PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer,
                                           std::string_view price_directory, Report& report,
                                           JobCount jobs = {});

// Loads the price files of `directories` under `price_directory` into `table`, in load order,
// handing what it finds to `report`: for each directory that the loader starts, "Directory {}
// not found" when it cannot be listed, then each file announced, its warnings, and what it
// stored. A problem that ends the run ends it after what comes before it in load order was
// reported. With more than one thread in `jobs`, the files are read side by side, a few ahead of
// the one whose prices reach the table, and their prices reach the table one file after the
// other in load order: the table, the audit and everything reported are the same for every
// number of threads.
[[nodiscard]] PriceLoaderAudit load_price_directories(std::span<const PriceDirectory> directories,
                                                      PriceTable& table,
                                                      const NameNormalizer& normalizer,
                                                      std::string_view price_directory,
                                                      Report& report, JobCount jobs = {});
