#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "io/tsv_table.hpp"
#include "name_normalizer.hpp"
#include "price_grid/price_table.hpp"
#include "report/report.hpp"

// `name` under the directory `directory`: "prices" and "flat" give "prices/flat", and so does
// "prices/" (no slash is doubled).
[[nodiscard]] std::string price_path(std::string_view directory, std::string_view name);

// Ends the run on `error` in the price file at `path`: "{path}:{line}: {message}", or
// "{path}: {message}" when no line is concerned.
[[noreturn]] void fatal_price_file_error(std::string_view path, const PriceFileError& error);

// The directory of one vehicle class's price files: `base` ("prices/matrix"), a slash and the
// class's text in lower case ("prices/matrix/car").
[[nodiscard]] std::string vehicle_directory(std::string_view base, VehicleType vehicle);

// True when `path` names an existing directory (following symbolic links).
[[nodiscard]] bool is_directory(const std::string& path);

// Calls `visit(file_name)` for every entry of the directory `path`, in the order in which the
// file system lists them, never for "." and ".."; subdirectories are not searched. Returns the
// operating system's error, without calling `visit`, when the directory cannot be opened. Fatal
// when an entry cannot be read or its name is not UTF-8.
[[nodiscard]] std::error_code for_each_price_file(
    const std::string& path, const std::function<void(std::string_view)>& visit);

// The table's ids of station names as they are written in price files. Each distinct spelling
// is normalized once, however often the files repeat it.
class StationIds {
 public:
  StationIds(PriceTable& table, const NameNormalizer& normalizer)
      : table_(table), normalizer_(normalizer) {}

  // The id of the normal form of `raw_name`.
  NameId id(std::string_view raw_name);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  PriceTable& table_;
  const NameNormalizer& normalizer_;
  std::unordered_map<std::string, NameId, TextHash, std::equal_to<>> ids_;
};

// One price file being loaded, as its loader needs to know it.
struct PriceFile {
  std::string_view name;  // the file name: the source of every price it gives
  std::string path;       // under the price directory, for diagnostics
  std::uint16_t year = 0;
};

// Reads a price file whole as a table and stores its prices, handing what it steps over to
// `report`, or returns the problem that ends the run.
using TableLoader = std::function<std::optional<PriceFileError>(
    const Table& rows, const PriceFile& file, StationIds& stations, PriceLoaderAudit& audit,
    Report& report)>;

// Loads every file of `directory` that is read whole as a table (the matrix or triangle files
// of `vehicle`, as `kind` says): announces each to `report`, reads it with `read_tsv`, hands it
// to `load_rows`, a problem it returns being fatal, and tells `report` what it stored; a file
// that cannot be opened is announced, reported as unreadable and skipped. Without the
// directory, reports "Directory {} not found" and returns an empty audit.
[[nodiscard]] PriceLoaderAudit load_table_files(PriceFileKind kind, VehicleType vehicle,
                                                const std::string& directory, PriceTable& table,
                                                const NameNormalizer& normalizer, Report& report,
                                                const TableLoader& load_rows);

// Loads the table file `file_name` whose content is `text` as `load_table_files` loads a file,
// without announcing it: reads its year and its rows and hands them to `load_rows`. Returns
// what would end the run instead of ending it.
[[nodiscard]] std::optional<PriceFileError> load_table_text(std::string_view file_name,
                                                            std::string_view text,
                                                            PriceTable& table,
                                                            const NameNormalizer& normalizer,
                                                            PriceLoaderAudit& audit, Report& report,
                                                            const TableLoader& load_rows);

// An audit's counts of stored prices, before a file is loaded.
struct StoredCounts {
  std::uint32_t cars = 0;
  std::uint32_t motorcycles = 0;
};

// The warning that the price file at `path` is skipped because it cannot be opened, for
// `reason` (no permission, not a regular file): "Error reading file {path}: {reason}". The
// text report leaves it out; the other reports list it.
[[nodiscard]] LoaderWarning unreadable_file_warning(const std::string& path,
                                                    const std::error_code& reason);

// Tells `report` that the price file at `path` stored what `audit` counts beyond `before`.
void report_file_loaded(const std::string& path, const StoredCounts& before,
                        const PriceLoaderAudit& audit, Report& report);
