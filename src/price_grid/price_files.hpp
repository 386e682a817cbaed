#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "io/tsv_table.hpp"
#include "name_normalizer.hpp"
#include "price_grid/price_batch.hpp"
#include "price_grid/price_table.hpp"
#include "report/report.hpp"

// `name` under the directory `directory`: "prices" and "flat" give "prices/flat", and so does
// "prices/" (no slash is doubled).
[[nodiscard]] std::string price_path(std::string_view directory, std::string_view name);

// The directory of one vehicle class's price files: `base` ("prices/matrix"), a slash and the
// class's text in lower case ("prices/matrix/car").
[[nodiscard]] std::string vehicle_directory(std::string_view base, VehicleType vehicle);

// True when `path` names an existing directory (following symbolic links).
[[nodiscard]] bool is_directory(const std::string& path);

// The entries of a price directory, in byte order of their names.
struct PriceDirectoryListing {
  std::error_code error{};               // why the directory cannot be opened; then no names
  std::vector<std::string> names{};      // never "." and ".."; subdirectories are not searched
  std::optional<std::string> problem{};  // what ends the run after the names: the first name
                                         // that is not UTF-8 (the names before it are kept),
                                         // or a failure to read the directory
};

// Lists the directory `path`.
[[nodiscard]] PriceDirectoryListing list_price_directory(const std::string& path);

// The diagnostic of `error` in the price file at `path`: "{path}:{line}: {message}", or
// "{path}: {message}" when no line is concerned.
[[nodiscard]] std::string price_file_error_line(std::string_view path, const PriceFileError& error);

// A price batch's ids of station names as they are written in price files. Each distinct
// spelling is normalized once, however often the file repeats it.
class StationIds {
 public:
  StationIds(PriceBatch& batch, const NameNormalizer& normalizer)
      : batch_(batch), normalizer_(normalizer) {}

  // The id of the normal form of `raw_name`.
  NameId id(std::string_view raw_name);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  PriceBatch& batch_;
  const NameNormalizer& normalizer_;
  std::unordered_map<std::string, NameId, TextHash, std::equal_to<>> ids_;
};

// One price file being loaded, as its loader needs to know it.
struct PriceFile {
  std::string_view name;  // the file name: the source of every price it gives
  std::string path;       // under the price directory, for diagnostics
  std::uint16_t year = 0;
};

// What was read of one price file, ready to reach the table in load order.
struct PriceFileReading {
  PriceBatch batch{};
  PriceLoaderAudit audit{};               // the errors met, in order; no counts
  std::vector<LoaderWarning> warnings{};  // what the report is told, in order
  // The diagnostic that ends the run once the warnings before it are reported.
  std::optional<std::string> fatal_error{};
};

// Reads a price file whole as a table into `batch`, handing what it steps over to `report`, or
// returns the problem that ends the run.
using TableLoader = std::function<std::optional<PriceFileError>(
    const Table& rows, const PriceFile& file, PriceBatch& batch, StationIds& stations,
    PriceLoaderAudit& audit, Report& report)>;

// Reads the table file at `path`, named `file_name`, of `year`, with `read_tsv`'s rules into
// `reading`, handing its rows to `load_rows`. A file that cannot be opened gives the warning that
// it is skipped; a line that cannot be read, a problem `load_rows` returns, or running out of
// memory, the diagnostic that ends the run. Only the batch of `reading` may touch a table:
// files are read side by side.
void read_table_file(const std::string& path, std::string_view file_name, std::uint16_t year,
                     const NameNormalizer& normalizer, const TableLoader& load_rows,
                     PriceFileReading& reading);

// Loads the table file `file_name` whose content is `text` into `table` as the price directory's
// loading does, without announcing it: reads its year and its rows and hands them to
// `load_rows`. Returns what would end the run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_table_text(std::string_view file_name,
                                                            std::string_view text,
                                                            PriceTable& table,
                                                            const NameNormalizer& normalizer,
                                                            PriceLoaderAudit& audit, Report& report,
                                                            const TableLoader& load_rows);

// A report that keeps the loader warnings it is handed, in order, for another report later.
class WarningRecorder final : public Report {
 public:
  explicit WarningRecorder(std::vector<LoaderWarning>& warnings) : warnings_(warnings) {}
  void loader_warning(const LoaderWarning& warning) override { warnings_.push_back(warning); }

 private:
  std::vector<LoaderWarning>& warnings_;
};

// Whether `reason`, why a price file or directory cannot be opened, means that it is none to
// read: no right to read it, gone since it was listed, or not a regular file (or directory). A
// lack of resources (too many open files, no memory, an I/O error) does not: skipping the file
// would change prices without a word.
[[nodiscard]] bool is_not_for_reading(const std::error_code& reason);

// Records in `reading` that the price file at `path` cannot be opened for `reason`: the warning
// that it is skipped, "Error reading file {path}: {reason}" (which the text report leaves out
// and the other reports list), when the reason means it is none to read; otherwise the
// diagnostic that ends the run.
void record_unopened_file(const std::string& path, const std::error_code& reason,
                          PriceFileReading& reading);
