// Times the toll file reader and writer on one file.
//
// Usage: toll_file_bench speed TOLL_FILE [RUNS]   reading and writing, the best of RUNS (3)
//        toll_file_bench round-trip TOLL_FILE OUTPUT   reads, writes OUTPUT once, for timing
//                                                      and peak memory from outside

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "toll_file/toll_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The records of `path`, or nothing after printing why they could not be read.
std::optional<TollFile> load(const std::string& path) {
  std::variant<TollFile, TollFileError> loaded = load_toll_file(path);
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    fmt::print(stderr, "toll_file_bench: {}\n", error->description);
    return std::nullopt;
  }
  return std::move(std::get<TollFile>(loaded));
}

int measure_speed(const std::string& path, int runs) {
  double best_read = 1e9;
  double best_write = 1e9;
  std::size_t input_size = 0;
  std::size_t output_size = 0;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point read_start = Clock::now();
    std::optional<TollFile> toll_file = load(path);
    best_read = std::min(best_read, seconds_since(read_start));
    if (!toll_file) {
      return 1;
    }
    const Clock::time_point write_start = Clock::now();
    const std::string text = toll_file_to_json(*toll_file);
    best_write = std::min(best_write, seconds_since(write_start));
    output_size = text.size();
    input_size = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::fseek(file, 0, SEEK_END);
      input_size = static_cast<std::size_t>(std::ftell(file));
      std::fclose(file);
    }
  }
  const double megabyte = 1e6;
  fmt::print("read  {:7.1f} MB in {:.3f} s: {:7.1f} MB/s of input\n", input_size / megabyte,
             best_read, input_size / megabyte / best_read);
  fmt::print("write {:7.1f} MB in {:.3f} s: {:7.1f} MB/s of output\n", output_size / megabyte,
             best_write, output_size / megabyte / best_write);
  return 0;
}

int round_trip(const std::string& path, const std::string& output) {
  std::optional<TollFile> toll_file = load(path);
  if (!toll_file) {
    return 1;
  }
  const std::string text = toll_file_to_json(*toll_file);
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
      std::fclose(file) != 0) {
    fmt::print(stderr, "toll_file_bench: {}: cannot write the file\n", output);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "speed" && (argc == 3 || argc == 4)) {
    return measure_speed(argv[2], argc == 4 ? std::stoi(argv[3]) : 3);
  }
  if (mode == "round-trip" && argc == 4) {
    return round_trip(argv[2], argv[3]);
  }
  fmt::print(stderr,
             "usage: toll_file_bench speed TOLL_FILE [RUNS]\n"
             "       toll_file_bench round-trip TOLL_FILE OUTPUT\n");
  return 64;
}
