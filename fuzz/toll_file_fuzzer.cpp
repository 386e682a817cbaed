// Feeds arbitrary bytes to the toll file reader, as a whole toll file and as the value of a key
// that names no field. When they load, the records must write, read back as the same records
// and write again to the very same text. Read as a stream in pieces, the same bytes must load
// exactly when the whole text does, as the same records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "toll_file/toll_file.hpp"

namespace {

void check_round_trip(std::string_view text) {
  const std::variant<TollFile, TollFileError> loaded = parse_toll_file(text, "fuzz.json");
  const auto* toll_file = std::get_if<TollFile>(&loaded);
  if (toll_file == nullptr) {
    return;
  }
  const std::string written = toll_file_to_json(*toll_file);
  const std::variant<TollFile, TollFileError> reloaded = parse_toll_file(written, "written.json");
  const auto* reloaded_file = std::get_if<TollFile>(&reloaded);
  if (reloaded_file == nullptr) {
    std::fprintf(stderr, "written text does not load: %s\n",
                 std::get<TollFileError>(reloaded).description.c_str());
    std::abort();
  }
  if (!(*reloaded_file == *toll_file)) {
    std::fprintf(stderr, "the written text reads back as other records\n");
    std::abort();
  }
  if (toll_file_to_json(*reloaded_file) != written) {
    std::fprintf(stderr, "writing the reloaded records gives another text\n");
    std::abort();
  }
}

// `text` read as a stream whose every read gives the next piece of `piece_size` bytes.
std::variant<TollFile, TollFileError> parse_in_pieces(std::string_view text,
                                                      std::size_t piece_size) {
  return parse_toll_pieces(
      [&](char* buffer, std::size_t capacity) {
        const std::size_t size = std::min({piece_size, capacity, text.size()});
        std::memcpy(buffer, text.data(), size);
        text.remove_prefix(size);
        return static_cast<std::ptrdiff_t>(size);
      },
      "fuzz.json");
}

void check_stream(std::string_view text) {
  const std::variant<TollFile, TollFileError> whole = parse_toll_file(text, "fuzz.json");
  // Few bytes per piece cut characters, numbers, literals and escapes; the length picks how
  // many, so that the fuzzer's mutations move the cuts, and a long text gets longer pieces, so
  // that it takes some 64 reads, not thousands.
  const std::variant<TollFile, TollFileError> streamed =
      parse_in_pieces(text, 1 + text.size() % 13 + text.size() / 64);
  const auto* whole_file = std::get_if<TollFile>(&whole);
  const auto* streamed_file = std::get_if<TollFile>(&streamed);
  if ((whole_file == nullptr) != (streamed_file == nullptr)) {
    std::fprintf(stderr, "the stream %s where the whole text %s: %s\n",
                 streamed_file ? "loads" : "fails", whole_file ? "loads" : "fails",
                 whole_file ? std::get<TollFileError>(streamed).description.c_str()
                            : std::get<TollFileError>(whole).description.c_str());
    std::abort();
  }
  if (whole_file != nullptr && !(*whole_file == *streamed_file)) {
    std::fprintf(stderr, "the stream reads as other records than the whole text\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip(text);
  check_stream(text);
  // Most JSON documents are no toll file: inside an unknown key all of the syntax is reached.
  check_round_trip("{\"x\": " + std::string(text) + ", \"tolls\": []}");
  return 0;
}
