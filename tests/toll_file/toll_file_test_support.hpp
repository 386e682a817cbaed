#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toll_file/toll_file.hpp"

// Shows records in failure messages as the toll file they would be written as.
void PrintTo(const TollFile& toll_file, std::ostream* out);

// A toll file with one of each record; the tests below edit its text.
inline constexpr std::string_view base_text =
    R"({"tolls": [{"toll_id": "A1", "road_local_name": "A 1", "currency": "EUR", )"
    R"("currency_code": "978", "polyline": "_p~iF~ps|U", "type": "toll", )"
    R"("rules": ["entry_exit_price"], "entry_exit_matrix": [{"friendly_name": "Car", )"
    R"("matrix_prices": [[0, 2.5], [2.5, 0]], "permit_id": "P", "limit_to_vehicles": ["CAR"]}], )"
    R"("sections": [{"section_id": "NORTH", "road_local_name": "A 1", "section_local_name": "North", )"
    R"("location": [48.5, 2], "segments": [{"permalink": "https://map/17", "id": 17, )"
    R"("forwards": true, "fromNode": 3, "toNode": 4}]}]}]})";

// The records of `base_text`.
[[nodiscard]] TollFile base_records();

// `base_text` with its first `from` replaced by `to`.
[[nodiscard]] std::string edited(std::string_view from, std::string_view to);

// `text` read as the toll file "tolls.json".
[[nodiscard]] std::variant<TollFile, TollFileError> parse(std::string_view text);

// The description of why a toll file did not load, or "(loaded)".
[[nodiscard]] std::string description_of(const std::variant<TollFile, TollFileError>& loaded);

// The records that loaded, or nothing.
[[nodiscard]] std::optional<TollFile> records_of(
    const std::variant<TollFile, TollFileError>& loaded);

// The text of a generated toll file and where its tolls stand in it.
struct GeneratedTollFile {
  std::string text;
  std::vector<std::size_t> toll_begins;  // the offset of each toll's first byte
  std::vector<std::size_t> toll_ends;    // the offset after each toll's last byte
};

// A toll file of `toll_count` made-up tolls, the same for the same arguments, that reads
// without a problem: the root and each record in object or array form (`array_root` for the
// root), keys in varying order and keys that name no field, strings with escapes, brackets and
// commas, numbers of every JSON form, and varying white space.
[[nodiscard]] GeneratedTollFile generate_toll_file(std::size_t toll_count, bool array_root,
                                                   std::uint64_t seed);

// The text of the one toll of `base_text`.
[[nodiscard]] std::string_view base_toll_text();
