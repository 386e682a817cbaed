/*
 * Turns price directories and table files into sorted names and batches of prices that can be
 * loaded in a fixed order. `read_table_file` opens a file, splits it into a table and hands the
 * rows to the given loader, together with a batch and the `StationIds` bound to it. Failures come
 * back as values, either warnings and a diagnostic in the `PriceFileReading` or a
 * `PriceFileError`, so that the caller can report them at the file's place in load order.
 * `load_table_text` takes the same path from text in memory, but applies its batch to the table
 * itself.
 */
#include "price_grid/price_files.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <variant>

#include "io/exit_status.hpp"
#include "io/line_reader.hpp"
#include "io/tsv_table.hpp"
#include "io/utf8_text.hpp"

namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// `name` with every byte outside printable ASCII written as \xNN, for a diagnostic about a name
// that is not UTF-8.
std::string escaped(std::string_view name) {
  std::string text;
  for (const char c : name) {
    // Unsigned, so that a byte such as 0xE9 counts as above 0x7F and is written \xE9 even where
    // char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      text += fmt::format("\\x{:02X}", byte);
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::string price_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // An empty directory adds no slash: the result is then `name` alone, a relative path, and not
  // one under the root.
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

std::string price_file_error_line(std::string_view path, const PriceFileError& error) {
  if (error.line_number) {
    return fmt::format("{}:{}: {}", path, *error.line_number, error.message);
  }
  return fmt::format("{}: {}", path, error.message);
}

std::string vehicle_directory(std::string_view base, VehicleType vehicle) {
  std::string path(base);
  // The slash is added unconditionally, unlike in `price_path`, so `base` must come without one at
  // its end.
  path += '/';
  for (const char c : vehicle_text(vehicle)) {
    path += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return path;
}

bool is_directory(const std::string& path) {
  struct stat status {};
  // Any failure of stat gives false, so a directory behind an unsearchable parent looks the same
  // as a missing one.
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

PriceDirectoryListing list_price_directory(const std::string& path) {
  PriceDirectoryListing listing;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) {
    // errno is taken before any other call can overwrite it.
    listing.error = std::error_code(errno, std::generic_category());
    return listing;
  }
  for (;;) {
    // readdir gives no other sign of a failure than errno.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) {
        // The names read before the failure stay in the listing and are still sorted below.
        listing.problem =
            fmt::format("{}: cannot read the directory: {}", path, std::strerror(errno));
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      listing.names.emplace_back(name);
    }
  }
  // The file system's order depends on how and when the files were made; between two files
  // of the same year the later one wins, so the same files must come in the same order
  // everywhere. std::string compares bytes as unsigned.
  std::sort(listing.names.begin(), listing.names.end());
  // The search runs on the sorted names, so the entry found is the same on every file system. It
  // is dropped with all that sort after it, valid or not: of "2019a", "2020\xFF" and "2021a", only
  // "2019a" is kept.
  const auto not_utf8 = std::find_if(listing.names.begin(), listing.names.end(),
                                     [](const std::string& name) { return !is_valid_utf8(name); });
  if (not_utf8 != listing.names.end()) {
    listing.problem = fmt::format("{}: the name of the entry \"{}\" is not valid UTF-8", path,
                                  escaped(*not_utf8));
    listing.names.erase(not_utf8, listing.names.end());
  }
  return listing;
}

NameId StationIds::id(std::string_view raw_name) {
  // The transparent hash lets the view be looked up as it is; a string is built only for a
  // spelling not met before.
  if (const auto found = ids_.find(raw_name); found != ids_.end()) {
    return found->second;
  }
  const NameId id = batch_.add_name(normalizer_.normalize(raw_name));
  ids_.emplace(raw_name, id);
  return id;
}

bool is_not_for_reading(const std::error_code& reason) {
  // The line reader's own reasons all say that the file is not a regular one.
  if (reason.category() != std::generic_category()) {
    return true;
  }
  // Errors not listed, such as EMFILE, ENOMEM or EIO, fall to the default and end the run.
  switch (reason.value()) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return true;
    default:
      return false;
  }
}

void record_unopened_file(const std::string& path, const std::error_code& reason,
                          PriceFileReading& reading) {
  if (is_not_for_reading(reason)) {
    reading.warnings.push_back(
        LoaderWarning{.kind = WarningKind::UnreadableFile,
                      .path = path,
                      .text = fmt::format("Error reading file {}: {}", path, reason.message())});
  } else {
    reading.fatal_error = fmt::format("{}: cannot open the file: {}", path, reason.message());
  }
}

void read_table_file(const std::string& path, std::string_view file_name, std::uint16_t year,
                     const NameNormalizer& normalizer, const TableLoader& load_rows,
                     PriceFileReading& reading) {
  // Files may be read on worker threads, so running out of memory becomes a diagnostic of this
  // file, which is raised when its turn comes in load order.
  try {
    auto opened = read_lines(path);
    if (const auto* reason = std::get_if<std::error_code>(&opened)) {
      record_unopened_file(path, *reason, reading);
      return;
    }
    const auto read = read_table(std::get<LineReader>(opened));
    if (const auto* failure = std::get_if<LineFailure>(&read)) {
      reading.fatal_error = fmt::format("{}:{}: {}", path, failure->line_number, failure->message);
      return;
    }
    const PriceFile file{.name = file_name, .path = path, .year = year};
    StationIds stations(reading.batch, normalizer);
    // The loader reports into `reading` rather than to the real report, which is told later, file
    // by file, when the reading is applied.
    WarningRecorder warnings(reading.warnings);
    // Prices batched before a problem stay in `reading.batch`; they reach the table before the run
    // ends.
    if (const auto problem = load_rows(std::get<Table>(read), file, reading.batch, stations,
                                       reading.audit, warnings)) {
      reading.fatal_error = price_file_error_line(path, *problem);
    }
  } catch (const std::bad_alloc&) {
    reading.fatal_error = fmt::format("out of memory while reading {}", path);
  }
}

std::optional<PriceFileError> load_table_text(std::string_view file_name, std::string_view text,
                                              PriceTable& table, const NameNormalizer& normalizer,
                                              PriceLoaderAudit& audit, Report& report,
                                              const TableLoader& load_rows) {
  // A bad name or an unreadable line returns before the batch exists, leaving `table` and `audit`
  // untouched.
  const auto year = read_price_file_year(file_name);
  if (const auto* error = std::get_if<PriceFileError>(&year)) {
    return *error;
  }
  LineReader lines(text);
  const auto read = read_table(lines);
  if (const auto* failure = std::get_if<LineFailure>(&read)) {
    return PriceFileError{.line_number = failure->line_number, .message = failure->message};
  }
  const PriceFile file{
      .name = file_name, .path = std::string(file_name), .year = std::get<std::uint16_t>(year)};
  PriceBatch batch;
  StationIds stations(batch, normalizer);
  PriceLoaderAudit file_audit;
  const auto problem = load_rows(std::get<Table>(read), file, batch, stations, file_audit, report);
  // Applied even when `problem` is set, so the prices before it are stored. The batch counts into
  // `audit` directly, while the loader's own entries wait in `file_audit` and are merged after it.
  batch.apply(table, audit);
  audit.merge(file_audit);
  return problem;
}
