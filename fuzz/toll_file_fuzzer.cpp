// Feeds arbitrary bytes to the toll file reader, as a whole toll file and as the value of a key
// that names no field. When they load, the records must write, read back as the same records
// and write again to the very same text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip(text);
  // Most JSON documents are no toll file: inside an unknown key all of the syntax is reached.
  check_round_trip("{\"x\": " + std::string(text) + ", \"tolls\": []}");
  return 0;
}
