#include "price_grid/price_loading.hpp"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/stat.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "io/exit_status.hpp"
#include "price_grid/flat_prices.hpp"
#include "price_grid/matrix_prices.hpp"
#include "price_grid/price_files.hpp"
#include "price_grid/triangle_prices.hpp"

namespace {

// A price file to load, as it is announced.
struct PlannedFile {
  PriceFileAnnounced announced;
};

// The end of the run, at its place in load order.
struct PlannedEnd {
  std::string diagnostic;
};

// One step of loading, in load order: what the report is told, or a file, or the end.
using LoadStep = std::variant<LoaderStarted, LoaderWarning, PlannedFile, PlannedEnd>;

// Reads the year of a price file from its name.
using YearReader = std::variant<std::uint16_t, PriceFileError> (*)(std::string_view file_name);

LoaderWarning directory_not_found(const std::string& directory) {
  return LoaderWarning{.kind = WarningKind::DirectoryNotFound,
                       .path = directory,
                       .text = fmt::format("Directory {} not found", directory)};
}

PlannedEnd unlistable_directory(const std::string& directory, const std::error_code& reason) {
  return PlannedEnd{fmt::format("{}: cannot list the directory: {}", directory, reason.message())};
}

// The steps of the files of `listing`, those of `directory`, each of `kind` and `vehicle` and
// of the year that `read_year` reads from its name; and at the first file whose year cannot be
// read, or after the last when the listing ended with a problem, the end. True when the end is
// reached.
bool plan_listed_files(PriceDirectoryListing& listing, const std::string& directory,
                       PriceFileKind kind, std::optional<VehicleType> vehicle, YearReader read_year,
                       std::vector<LoadStep>& steps) {
  for (std::string& file_name : listing.names) {
    std::string path = price_path(directory, file_name);
    const auto year = read_year(file_name);
    if (const auto* problem = std::get_if<PriceFileError>(&year)) {
      steps.emplace_back(PlannedEnd{price_file_error_line(path, *problem)});
      return true;
    }
    steps.emplace_back(PlannedFile{PriceFileAnnounced{.path = std::move(path),
                                                      .file_name = std::move(file_name),
                                                      .kind = kind,
                                                      .vehicle = vehicle,
                                                      .year = std::get<std::uint16_t>(year)}});
  }
  if (listing.problem) {
    steps.emplace_back(PlannedEnd{std::move(*listing.problem)});
    return true;
  }
  return false;
}

// The steps of one directory of table files (matrix or triangle) of `vehicle`.
void plan_table_directory(PriceFileKind kind, VehicleType vehicle, const std::string& directory,
                          std::vector<LoadStep>& steps) {
  steps.emplace_back(LoaderStarted{.kind = kind, .vehicle = vehicle});
  if (!is_directory(directory)) {
    steps.emplace_back(directory_not_found(directory));
    return;
  }
  PriceDirectoryListing listing = list_price_directory(directory);
  if (listing.error) {
    steps.emplace_back(unlistable_directory(directory, listing.error));
    return;
  }
  plan_listed_files(listing, directory, kind, vehicle, read_price_file_year, steps);
}

// The steps of the flat directory.
void plan_flat_directory(const std::string& directory, std::vector<LoadStep>& steps) {
  steps.emplace_back(LoaderStarted{.kind = PriceFileKind::Flat});
  PriceDirectoryListing listing = list_price_directory(directory);
  if (plan_listed_files(listing, directory, PriceFileKind::Flat, std::nullopt, read_flat_file_year,
                        steps)) {
    return;
  }
  if (!listing.error) {
    return;
  }
  if (is_not_for_reading(listing.error)) {
    steps.emplace_back(directory_not_found(directory));
  } else {
    steps.emplace_back(unlistable_directory(directory, listing.error));
  }
}

// Every step of loading `directories`, in load order, up to the first end.
std::vector<LoadStep> plan_loading(const LoadedDirectories& directories,
                                   std::string_view price_directory) {
  std::vector<LoadStep> steps;
  const auto ended = [&] {
    return !steps.empty() && std::holds_alternative<PlannedEnd>(steps.back());
  };
  if (directories.flat) {
    plan_flat_directory(price_path(price_directory, "flat"), steps);
  }
  for (const VehicleType vehicle : directories.matrix) {
    if (!ended()) {
      plan_table_directory(PriceFileKind::Matrix, vehicle,
                           vehicle_directory(price_path(price_directory, "matrix"), vehicle),
                           steps);
    }
  }
  for (const VehicleType vehicle : directories.triangle) {
    if (!ended()) {
      plan_table_directory(PriceFileKind::Triangle, vehicle,
                           vehicle_directory(price_path(price_directory, "triangle"), vehicle),
                           steps);
    }
  }
  return steps;
}

// Reads the planned file into `reading`.
void read_planned_file(const PriceFileAnnounced& file, const NameNormalizer& normalizer,
                       PriceFileReading& reading) {
  const VehicleType vehicle = file.vehicle.value_or(VehicleType::Car);
  switch (file.kind) {
    case PriceFileKind::Flat:
      read_flat_file(file.path, file.file_name, normalizer, reading);
      return;
    case PriceFileKind::Matrix:
      read_table_file(file.path, file.file_name, file.year, normalizer, matrix_loader(vehicle),
                      reading);
      return;
    case PriceFileKind::Triangle:
      read_table_file(file.path, file.file_name, file.year, normalizer, triangle_loader(vehicle),
                      reading);
      return;
  }
}

// About as many prices as the file at `file` holds, judged by its size: a little more, for
// the usual lines of its kind; nothing when its size cannot be read.
std::size_t likely_offers(const PriceFileAnnounced& file) {
  struct stat status {};
  if (::stat(file.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return 0;
  }
  // The fewest bytes that one price usually takes: a flat line gives two prices for two station
  // names, a matrix cell one price for a few digits, a triangle cell a price each way.
  std::size_t bytes_per_offer = 16;
  if (file.kind == PriceFileKind::Matrix) {
    bytes_per_offer = 4;
  } else if (file.kind == PriceFileKind::Triangle) {
    bytes_per_offer = 2;
  }
  return static_cast<std::size_t>(status.st_size) / bytes_per_offer;
}

// A step of loading, with what was read of its file.
struct ReadStep {
  const LoadStep* step = nullptr;
  std::optional<PriceFileReading> reading{};
};

// Hands the steps to the report and their prices to the table, in load order, until the end.
class StepApplier {
 public:
  StepApplier(PriceTable& table, Report& report) : table_(table), report_(report) {}

  // Applies `step`, whose file was read beforehand; nothing more once the end is reached.
  void apply(const ReadStep& step) { apply(step, stored_counts()); }

  // Reads the file of `step` straight into the table and applies it.
  void read_and_apply(const LoadStep& step, const NameNormalizer& normalizer) {
    if (end_) {
      return;
    }
    const StoredCounts before = stored_counts();
    ReadStep read{.step = &step};
    if (const auto* file = std::get_if<PlannedFile>(&step)) {
      read.reading.emplace(PriceFileReading{.batch = PriceBatch(table_, audit_)});
      read_planned_file(file->announced, normalizer, *read.reading);
    }
    apply(read, before);
  }

  // The diagnostic that ends the run, once reached; read it after the steps are applied.
  [[nodiscard]] const std::optional<std::string>& end() const { return end_; }
  // Whether the end is reached, to be asked while steps are applied on another thread.
  [[nodiscard]] bool ended() const { return ended_.load(std::memory_order_relaxed); }
  [[nodiscard]] PriceLoaderAudit take_audit() { return std::move(audit_); }

 private:
  struct StoredCounts {
    std::uint32_t cars = 0;
    std::uint32_t motorcycles = 0;
  };

  [[nodiscard]] StoredCounts stored_counts() const {
    return StoredCounts{.cars = audit_.cars, .motorcycles = audit_.motorcycles};
  }

  // Applies `step`, the audit's counts having been `before` when its prices started to reach
  // the table.
  void apply(const ReadStep& step, const StoredCounts& before) {
    if (end_) {
      return;
    }
    if (const auto* started = std::get_if<LoaderStarted>(step.step)) {
      report_.loader_started(*started);
    } else if (const auto* warning = std::get_if<LoaderWarning>(step.step)) {
      report_.loader_warning(*warning);
    } else if (const auto* end = std::get_if<PlannedEnd>(step.step)) {
      end_at(end->diagnostic);
    } else {
      apply_file(std::get<PlannedFile>(*step.step).announced, *step.reading, before);
    }
  }

  void apply_file(const PriceFileAnnounced& file, const PriceFileReading& reading,
                  const StoredCounts& before) {
    report_.price_file_announced(file);
    for (const LoaderWarning& warning : reading.warnings) {
      report_.loader_warning(warning);
    }
    try {
      // The prices before a problem reach the table too, as when a file is read on its own.
      reading.batch.apply(table_, audit_);
      audit_.merge(reading.audit);
      if (reading.fatal_error) {
        end_at(*reading.fatal_error);
        return;
      }
      report_.price_file_loaded(
          PriceFileLoaded{.path = file.path,
                          .stored_cars = audit_.cars - before.cars,
                          .stored_motorcycles = audit_.motorcycles - before.motorcycles});
    } catch (const std::bad_alloc&) {
      end_at(fmt::format("out of memory while reading {}", file.path));
    }
  }

  PriceTable& table_;
  Report& report_;
  PriceLoaderAudit audit_;
  void end_at(std::string diagnostic) {
    end_ = std::move(diagnostic);
    ended_.store(true, std::memory_order_relaxed);
  }

  std::optional<std::string> end_;
  std::atomic<bool> ended_ = false;
};

// Reads the file of `step`, if it has one, into a batch of its own.
void read_step(ReadStep& step, const NameNormalizer& normalizer) {
  if (const auto* file = std::get_if<PlannedFile>(step.step)) {
    step.reading.emplace();
    // Made room for at once: growing it would copy every price again and again, in memory
    // that is each time new to the process. Only a hint: without the room, it grows as it goes.
    try {
      step.reading->batch.reserve(likely_offers(file->announced));
    } catch (const std::exception&) {
    }
    read_planned_file(file->announced, normalizer, *step.reading);
  }
}

}  // namespace

PriceLoaderAudit load_price_directories(const LoadedDirectories& directories, PriceTable& table,
                                        const NameNormalizer& normalizer,
                                        std::string_view price_directory, Report& report,
                                        JobCount jobs) {
  const std::vector<LoadStep> steps = plan_loading(directories, price_directory);
  StepApplier applier(table, report);
  if (jobs.threads <= 1) {
    for (const LoadStep& step : steps) {
      applier.read_and_apply(step, normalizer);
    }
  } else {
    // A file read ahead waits with all its prices, but reading is slower than filling the table:
    // with fewer files read at once than threads, the table waits for the reading.
    const std::size_t reading_ahead = std::size_t{jobs.threads} + 1;
    std::size_t next = 0;
    const auto take = tbb::make_filter<void, ReadStep>(
        tbb::filter_mode::serial_in_order, [&](tbb::flow_control& control) {
          if (next == steps.size() || applier.ended()) {
            control.stop();
            return ReadStep{};
          }
          return ReadStep{.step = &steps[next++]};
        });
    const auto read =
        tbb::make_filter<ReadStep, ReadStep>(tbb::filter_mode::parallel, [&](ReadStep step) {
          read_step(step, normalizer);
          return step;
        });
    const auto apply =
        tbb::make_filter<ReadStep, void>(tbb::filter_mode::serial_in_order, [&](ReadStep step) {
          applier.apply(step);
          // A file is read on any thread, into that thread's own heap, where what it leaves
          // when it is applied would stay unused by the others: give it back at once.
          step.reading.reset();
          ::malloc_trim(0);
        });
    tbb::task_arena arena(static_cast<int>(jobs.threads));
    arena.execute([&] { tbb::parallel_pipeline(reading_ahead, take & read & apply); });
  }
  if (applier.end()) {
    fatal("{}", *applier.end());
  }
  return applier.take_audit();
}

PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer,
                             std::string_view price_directory, Report& report, JobCount jobs) {
  // The order is binding: between prices of the same year for one key, the later load wins.
  return load_price_directories(
      LoadedDirectories{.flat = true,
                        .matrix = {VehicleType::Car, VehicleType::Motorcycle},
                        .triangle = {VehicleType::Car, VehicleType::Motorcycle}},
      table, normalizer, price_directory, report, jobs);
}
