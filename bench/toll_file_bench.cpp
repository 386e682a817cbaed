// Times the toll file reader and writer on one file.
//
// Usage: toll_file_bench speed TOLL_FILE [RUNS [JOBS]]   reading and writing, the best of RUNS
//                                                        (3), on JOBS threads (1)
//        toll_file_bench round-trip TOLL_FILE OUTPUT [JOBS]   reads, writes OUTPUT once, for
//                                                             timing and peak memory from outside
//        toll_file_bench read TOLL_FILE [JOBS]   reads once and lets the records go, as a
//                                                command that only reads does, for timing
//                                                from outside
//
// JOBS is a number of threads or "default", a thread for each CPU the process may run on.

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parallel/job_count.hpp"
#include "parallel/ordered_pipeline.hpp"
#include "toll_file/toll_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The records of `path`, or nothing after printing why they could not be read.
std::optional<TollFile> load(const std::string& path, JobCount jobs) {
  std::variant<TollFile, TollFileError> loaded = load_toll_file(path, jobs);
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    fmt::print(stderr, "toll_file_bench: {}\n", error->description);
    return std::nullopt;
  }
  return std::move(std::get<TollFile>(loaded));
}

// Hands the JSON text of `toll_file` to `write` in pieces: with one thread as the writer builds
// it, with more in chunks of a few megabytes built side by side, a few at a time, and handed on
// in order.
void write_json(const TollFile& toll_file, const std::function<void(std::string_view)>& write,
                JobCount jobs) {
  if (jobs.threads <= 1 || toll_file.tolls.empty()) {
    write_toll_file_json(toll_file, write);
    return;
  }
  const std::vector<Toll>& tolls = toll_file.tolls;
  // Enough chunks to keep every thread busy also when there are few tolls.
  RangeCutter cutter(tolls.size(), std::max<std::size_t>(1, tolls.size() / (4 * jobs.threads)),
                     std::size_t{4} << 20,
                     [&](std::size_t t) { return toll_json_size_guess(tolls[t]); });
  struct Piece {
    IndexRange tolls;
    std::string text{};
  };
  run_in_order<Piece>(jobs, 2 * std::size_t{jobs.threads},
                      {.cut = [&]() -> std::optional<Piece> {
                         if (const std::optional<IndexRange> range = cutter.next()) {
                           return Piece{.tolls = *range};
                         }
                         return std::nullopt;
                       },
                       .work =
                           [&](Piece& piece) {
                             piece.text =
                                 toll_file_json_part(toll_file, piece.tolls.begin, piece.tolls.end);
                           },
                       .hand_on = [&](Piece& piece) { write(piece.text); }});
}

// The size of the JSON text of `toll_file`, built on `jobs` threads and then dropped piece by
// piece: the time of building the text alone.
std::size_t json_size(const TollFile& toll_file, JobCount jobs) {
  std::size_t size = 0;
  write_json(
      toll_file, [&](std::string_view piece) { size += piece.size(); }, jobs);
  return size;
}

int measure_speed(const std::string& path, int runs, JobCount jobs) {
  double best_read = 1e9;
  double best_write = 1e9;
  std::size_t input_size = 0;
  std::size_t output_size = 0;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point read_start = Clock::now();
    std::optional<TollFile> toll_file = load(path, jobs);
    best_read = std::min(best_read, seconds_since(read_start));
    if (!toll_file) {
      return 1;
    }
    const Clock::time_point write_start = Clock::now();
    output_size = json_size(*toll_file, jobs);
    best_write = std::min(best_write, seconds_since(write_start));
    input_size = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fseek(file, 0, SEEK_END);
      input_size = static_cast<std::size_t>(std::ftell(file));
      std::fclose(file);
    }
  }
  const double megabyte = 1e6;
  const auto input_mb = static_cast<double>(input_size) / megabyte;
  const auto output_mb = static_cast<double>(output_size) / megabyte;
  fmt::print("read  {:7.1f} MB in {:.3f} s: {:7.1f} MB/s of input\n", input_mb, best_read,
             input_mb / best_read);
  fmt::print("write {:7.1f} MB in {:.3f} s: {:7.1f} MB/s of output\n", output_mb, best_write,
             output_mb / best_write);
  return 0;
}

int round_trip(const std::string& path, const std::string& output, JobCount jobs) {
  std::optional<TollFile> toll_file = load(path, jobs);
  if (!toll_file) {
    return 1;
  }
  std::FILE* file = std::fopen(output.c_str(), "wb");
  bool written = file != nullptr;
  if (written) {
    write_json(
        *toll_file,
        [&](std::string_view piece) {
          written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        },
        jobs);
  }
  if (!written || std::fclose(file) != 0) {
    fmt::print(stderr, "toll_file_bench: {}: cannot write the file\n", output);
    return 1;
  }
  return 0;
}

JobCount job_count(std::string_view text) {
  if (text == "default") {
    return default_job_count();
  }
  return JobCount{.threads = static_cast<std::uint32_t>(std::stoul(std::string(text)))};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "speed" && argc >= 3 && argc <= 5) {
    return measure_speed(argv[2], argc >= 4 ? std::stoi(argv[3]) : 3,
                         argc == 5 ? job_count(argv[4]) : JobCount{});
  }
  if (mode == "read" && (argc == 3 || argc == 4)) {
    return load(argv[2], argc == 4 ? job_count(argv[3]) : JobCount{}) ? 0 : 1;
  }
  if (mode == "round-trip" && (argc == 4 || argc == 5)) {
    return round_trip(argv[2], argv[3], argc == 5 ? job_count(argv[4]) : JobCount{});
  }
  fmt::print(stderr,
             "usage: toll_file_bench speed TOLL_FILE [RUNS [JOBS]]\n"
             "       toll_file_bench round-trip TOLL_FILE OUTPUT [JOBS]\n"
             "       toll_file_bench read TOLL_FILE [JOBS]\n");
  return 64;
}
