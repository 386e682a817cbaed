#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prices/price_audit.hpp"
#include "prices/price_batch.hpp"
#include "report/findings.hpp"

// One price file being loaded, as its loader needs to know it.
struct PriceFile {
  std::string_view name;  // the file name: the source of every price it gives
  std::string path;       // under the price directory, for diagnostics
  std::uint16_t year = 0;
};

// What was read of one price file, ready to reach the table in load order. A loader adds the
// prices it reads to the batch, the errors it steps over to the audit and what the report is
// to be told to the warnings; only the batch may touch a table, as files are read side by side.
struct PriceFileReading {
  PriceBatch batch{};
  PriceLoaderAudit audit{};               // the errors met, in order; no counts
  std::vector<LoaderWarning> warnings{};  // what the report is told, in order
  // The diagnostic that ends the run once the warnings before it are reported.
  std::optional<std::string> fatal_error{};
};
