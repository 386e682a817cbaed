#include "prices/price_loading.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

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
#include "parallel/heap_tuning.hpp"
#include "parallel/ordered_pipeline.hpp"
#include "prices/load_plan.hpp"
#include "prices/price_file.hpp"
#include "prices/price_file_reading.hpp"

namespace {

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

// The prices stored so far, of each class.
struct StoredCounts {
  std::uint32_t cars = 0;
  std::uint32_t motorcycles = 0;
};

// A step of loading, with what was read of its file; for a file read straight into the table,
// with the counts of prices stored before it.
struct ReadStep {
  const LoadStep* step = nullptr;
  std::optional<PriceFileReading> reading{};
  std::optional<StoredCounts> before{};
};

// Hands the steps to the report and their prices to the table, in load order, until the end.
class StepApplier {
 public:
  StepApplier(PriceTable& table, Report& report) : table_(table), report_(report) {}

  // Applies `step`, whose file was read; nothing more once the end is reached.
  void apply(const ReadStep& step) {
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
      apply_file(std::get<PlannedFile>(*step.step).announced, *step.reading,
                 step.before.value_or(stored_counts()));
    }
  }

  // A reading whose batch passes every price straight to the table, for a file that is read
  // when every file before it has been applied.
  [[nodiscard]] PriceFileReading reading_into_table() {
    return PriceFileReading{.batch = PriceBatch(table_, audit_)};
  }
  [[nodiscard]] StoredCounts stored_counts() const {
    return StoredCounts{.cars = audit_.cars, .motorcycles = audit_.motorcycles};
  }

  // The diagnostic that ends the run, once reached; read it after the steps are applied.
  [[nodiscard]] const std::optional<std::string>& end() const { return end_; }
  // Whether the end is reached, to be asked while steps are applied on another thread.
  [[nodiscard]] bool ended() const { return ended_.load(std::memory_order_relaxed); }
  [[nodiscard]] PriceLoaderAudit take_audit() { return std::move(audit_); }

 private:
  // Applies a file, the audit's counts having been `before` when its prices started to reach
  // the table.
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

  void end_at(std::string diagnostic) {
    end_ = std::move(diagnostic);
    ended_.store(true, std::memory_order_relaxed);
  }

  PriceTable& table_;
  Report& report_;
  PriceLoaderAudit audit_;
  std::optional<std::string> end_;
  std::atomic<bool> ended_ = false;
};

// Reads the file of `step`, if it has one, into its reading, or into a batch of its own.
void read_step(ReadStep& step, const NameNormalizer& normalizer) {
  const auto* file = std::get_if<PlannedFile>(step.step);
  if (file == nullptr) {
    return;
  }
  if (!step.reading) {
    step.reading.emplace();
    // Made room for at once: growing it would copy every price again and again, in memory
    // that is each time new to the process. Only a hint: without the room, it grows as it goes.
    try {
      step.reading->batch.reserve(likely_offers(file->announced));
    } catch (const std::exception&) {
    }
  }
  read_price_file(*file, normalizer, *step.reading);
}

}  // namespace

PriceLoaderAudit load_price_directories(std::span<const PriceDirectory> directories,
                                        PriceTable& table, const NameNormalizer& normalizer,
                                        std::string_view price_directory, Report& report,
                                        JobCount jobs) {
  const std::vector<LoadStep> steps = plan_loading(directories, price_directory);
  StepApplier applier(table, report);
  // With one thread each file is applied before the next is read: it is read straight into the
  // table, with no batch to wait in.
  const bool into_table = jobs.threads <= 1;
  std::size_t next = 0;
  // A file read ahead waits with all its prices, but reading is slower than filling the table:
  // with fewer files read at once than threads, the table waits for the reading.
  const std::size_t reading_ahead = std::size_t{jobs.threads} + 1;
  const auto take = [&]() -> std::optional<ReadStep> {
    if (next == steps.size() || applier.ended()) {
      return std::nullopt;
    }
    return ReadStep{.step = &steps[next++]};
  };
  const auto read = [&](ReadStep& step) {
    if (into_table && std::holds_alternative<PlannedFile>(*step.step)) {
      step.before = applier.stored_counts();
      step.reading.emplace(applier.reading_into_table());
    }
    read_step(step, normalizer);
  };
  const auto apply = [&](ReadStep& step) {
    applier.apply(step);
    if (!into_table) {
      // A file is read on any thread, into that thread's own heap, where what it leaves when it
      // is applied would stay unused by the others.
      step.reading.reset();
      give_back_free_heap();
    }
  };
  run_in_order<ReadStep>(jobs, reading_ahead, {.cut = take, .work = read, .hand_on = apply});
  if (applier.end()) {
    fatal("{}", *applier.end());
  }
  return applier.take_audit();
}

PriceLoaderAudit load_prices(PriceTable& table, const NameNormalizer& normalizer,
                             std::string_view price_directory, Report& report, JobCount jobs) {
  return load_price_directories(load_order, table, normalizer, price_directory, report, jobs);
}
