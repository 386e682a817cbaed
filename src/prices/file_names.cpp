#include "prices/file_names.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/utf8_text.hpp"

namespace {

// The year of a price file whose name does not start with one.
constexpr std::uint16_t year_without_digits = 2019;

constexpr std::string_view flat_ending = ".tsv";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Why the first four bytes of `file_name` cannot be taken as its year, or nothing.
std::optional<std::string_view> file_year_problem(std::string_view file_name) {
  if (file_name.size() < 4) {
    return "is shorter than four bytes, it cannot carry a year";
  }
  if (file_name.size() > 4 && (static_cast<unsigned char>(file_name[4]) & 0xC0) == 0x80) {
    return "has a character across its fourth and fifth bytes";
  }
  return std::nullopt;
}

// The year in the first four bytes of `file_name`, which `file_year_problem` accepted.
std::uint16_t file_year(std::string_view file_name) {
  std::string_view year_text = file_name.substr(0, 4);
  if (year_text.front() == '+') {
    year_text.remove_prefix(1);
  }
  std::uint16_t year = 0;
  for (const char c : year_text) {
    if (!is_digit(c)) {
      return year_without_digits;
    }
    year = static_cast<std::uint16_t>(year * 10 + (c - '0'));
  }
  return year;
}

// An item of the column list: a column number from 0 to 255 with an optional "+".
std::optional<std::uint8_t> read_column_number(std::string_view item) {
  if (!item.empty() && item.front() == '+') {
    item.remove_prefix(1);
  }
  if (item.empty()) {
    return std::nullopt;
  }
  unsigned number = 0;
  for (const char c : item) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + static_cast<unsigned>(c - '0');
    if (number > 255) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint8_t>(number);
}

// Reads the year and the column list from the name of a flat file.
std::variant<PriceFileName, PriceFileError> read_flat_file_name(std::string_view file_name) {
  const auto problem = [](std::string message) {
    return PriceFileError{.message = std::move(message)};
  };
  const std::size_t dash = file_name.find('-');
  if (dash == std::string_view::npos) {
    return problem("the file name has no \"-\" before a column list");
  }
  std::string_view column_list = file_name.substr(dash + 1);
  if (!column_list.ends_with(flat_ending)) {
    return problem(fmt::format("the file name does not end with \"{}\"", flat_ending));
  }
  column_list.remove_suffix(flat_ending.size());
  const std::vector<std::string> items = split_fields(column_list, ',');
  std::vector<std::uint8_t> numbers;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::optional<std::uint8_t> number = read_column_number(items[i]);
    if (!number) {
      return problem(
          fmt::format("item {} of the column list is not a column number from 0 to 255: \"{}\"",
                      i + 1, items[i]));
    }
    numbers.push_back(*number);
  }
  const auto year = read_price_file_year(file_name);
  if (const auto* error = std::get_if<PriceFileError>(&year)) {
    return *error;
  }
  if (numbers.size() < 4) {
    return problem(fmt::format("the column list has {} items, 4 are needed", numbers.size()));
  }
  // Column numbers count from 1; 0 wraps around to the last index in 8 bits.
  const auto index = [](std::uint8_t number) { return static_cast<std::uint8_t>(number - 1); };
  return PriceFileName{.year = std::get<std::uint16_t>(year),
                       .columns = {.entry = index(numbers[0]),
                                   .exit = index(numbers[1]),
                                   .prices = {index(numbers[2]), index(numbers[3])}}};
}

}  // namespace

std::variant<std::uint16_t, PriceFileError> read_price_file_year(std::string_view file_name) {
  if (const std::optional<std::string_view> problem = file_year_problem(file_name)) {
    return PriceFileError{.message = "the file name " + std::string(*problem)};
  }
  return file_year(file_name);
}

std::variant<PriceFileName, PriceFileError> read_price_file_name(PriceFileKind kind,
                                                                 std::string_view file_name) {
  if (kind == PriceFileKind::Flat) {
    return read_flat_file_name(file_name);
  }
  const auto year = read_price_file_year(file_name);
  if (const auto* problem = std::get_if<PriceFileError>(&year)) {
    return *problem;
  }
  return PriceFileName{.year = std::get<std::uint16_t>(year)};
}
