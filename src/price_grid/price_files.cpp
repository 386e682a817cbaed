#include "price_grid/price_files.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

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
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

void fatal_price_file_error(std::string_view path, const PriceFileError& error) {
  if (error.line_number) {
    fatal("{}:{}: {}", path, *error.line_number, error.message);
  }
  fatal("{}: {}", path, error.message);
}

std::string vehicle_directory(std::string_view base, VehicleType vehicle) {
  std::string path(base);
  path += '/';
  for (const char c : vehicle_text(vehicle)) {
    path += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return path;
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::error_code for_each_price_file(const std::string& path,
                                    const std::function<void(std::string_view)>& visit) {
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(path.c_str()));
  if (!directory) {
    return std::error_code(errno, std::generic_category());
  }
  for (;;) {
    // readdir gives no other sign of a failure than errno.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) {
        fatal("{}: cannot read the directory: {}", path, std::strerror(errno));
      }
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    if (!is_valid_utf8(name)) {
      fatal("{}: the name of the entry \"{}\" is not valid UTF-8", path, escaped(name));
    }
    visit(name);
  }
}

NameId StationIds::id(std::string_view raw_name) {
  if (const auto found = ids_.find(raw_name); found != ids_.end()) {
    return found->second;
  }
  const NameId id = table_.add_name(normalizer_.normalize(raw_name));
  ids_.emplace(raw_name, id);
  return id;
}

void report_file_loaded(const std::string& path, const StoredCounts& before,
                        const PriceLoaderAudit& audit, Report& report) {
  report.price_file_loaded(
      PriceFileLoaded{.path = path,
                      .stored_cars = audit.cars - before.cars,
                      .stored_motorcycles = audit.motorcycles - before.motorcycles});
}

LoaderWarning unreadable_file_warning(const std::string& path, const std::error_code& reason) {
  return LoaderWarning{.kind = WarningKind::UnreadableFile,
                       .path = path,
                       .text = fmt::format("Error reading file {}: {}", path, reason.message())};
}

PriceLoaderAudit load_table_files(PriceFileKind kind, VehicleType vehicle,
                                  const std::string& directory, PriceTable& table,
                                  const NameNormalizer& normalizer, Report& report,
                                  const TableLoader& load_rows) {
  PriceLoaderAudit audit;
  if (!is_directory(directory)) {
    report.loader_warning(LoaderWarning{.kind = WarningKind::DirectoryNotFound,
                                        .path = directory,
                                        .text = fmt::format("Directory {} not found", directory)});
    return audit;
  }
  StationIds stations(table, normalizer);
  const std::error_code error = for_each_price_file(directory, [&](std::string_view file_name) {
    PriceFile file{.name = file_name, .path = price_path(directory, file_name)};
    file.year = price_file_year(file_name, file.path);
    report.price_file_announced(PriceFileAnnounced{.path = file.path,
                                                   .file_name = std::string(file_name),
                                                   .kind = kind,
                                                   .vehicle = vehicle,
                                                   .year = file.year});
    const StoredCounts before{.cars = audit.cars, .motorcycles = audit.motorcycles};
    std::optional<PriceFileError> problem;
    try {
      const auto read = read_tsv(file.path);
      if (const auto* rows = std::get_if<Table>(&read)) {
        problem = load_rows(*rows, file, stations, audit, report);
      } else {
        report.loader_warning(
            unreadable_file_warning(file.path, std::get<TableError>(read).reason));
      }
    } catch (const std::bad_alloc&) {
      fatal("out of memory while reading {}", file.path);
    }
    if (problem) {
      fatal_price_file_error(file.path, *problem);
    }
    report_file_loaded(file.path, before, audit, report);
  });
  if (error) {
    fatal("{}: cannot list the directory: {}", directory, error.message());
  }
  return audit;
}

std::optional<PriceFileError> load_table_text(std::string_view file_name, std::string_view text,
                                              PriceTable& table, const NameNormalizer& normalizer,
                                              PriceLoaderAudit& audit, Report& report,
                                              const TableLoader& load_rows) {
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
  StationIds stations(table, normalizer);
  return load_rows(std::get<Table>(read), file, stations, audit, report);
}
