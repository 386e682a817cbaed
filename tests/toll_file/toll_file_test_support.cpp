#include "toll_file/toll_file_test_support.hpp"

#include <gtest/gtest.h>

void PrintTo(const TollFile& toll_file, std::ostream* out) { *out << toll_file_to_json(toll_file); }

TollFile base_records() {
  const Segment segment{
      .permalink = "https://map/17", .id = 17, .forwards = true, .from_node = 3, .to_node = 4};
  const Section section{.section_id = "NORTH",
                        .road_local_name = "A 1",
                        .section_local_name = "North",
                        .location = {48.5, 2.0},
                        .segments = {segment}};
  const Matrix matrix{.friendly_name = "Car",
                      .matrix_prices = {{0.0, 2.5}, {2.5, 0.0}},
                      .permit_id = "P",
                      .limit_to_vehicles = {"CAR"}};
  const Toll toll{.toll_id = "A1",
                  .road_local_name = "A 1",
                  .currency = "EUR",
                  .currency_code = "978",
                  .polyline = "_p~iF~ps|U",
                  .type = "toll",
                  .rules = {"entry_exit_price"},
                  .entry_exit_matrix = {matrix},
                  .sections = {section}};
  return TollFile{.tolls = {toll}};
}

std::string edited(std::string_view from, std::string_view to) {
  std::string text(base_text);
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "not in the base text: " << from;
    return text;
  }
  return text.replace(at, from.size(), to);
}

std::variant<TollFile, TollFileError> parse(std::string_view text) {
  return parse_toll_file(text, "tolls.json");
}

std::string description_of(const std::variant<TollFile, TollFileError>& loaded) {
  const auto* error = std::get_if<TollFileError>(&loaded);
  return error != nullptr ? error->description : "(loaded)";
}

std::optional<TollFile> records_of(const std::variant<TollFile, TollFileError>& loaded) {
  const auto* toll_file = std::get_if<TollFile>(&loaded);
  return toll_file != nullptr ? std::optional(*toll_file) : std::nullopt;
}
