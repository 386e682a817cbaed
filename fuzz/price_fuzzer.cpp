// Feeds arbitrary bytes to the price side: the alias list, the flat, matrix and triangle price
// files and the name normalizer, all in memory. The first byte says what the rest is: by its
// value modulo 4 an alias list, a flat, a matrix or a triangle file, and for matrix and triangle
// files its bit 2 picks Motorcycle prices over Car prices. A price file's text starts with its
// file name on a line of its own: the name gives the year, and for a flat file the columns.
//
// Besides loading without a fault, the results must hold together: every stored price is found
// again under its key and the table counts them right, a triangle file's prices are the same
// both ways, and a normal form (without aliases) normalizes to itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "io/line_reader.hpp"
#include "io/utf8_text.hpp"
#include "prices/alias_list.hpp"
#include "prices/price_file_reading.hpp"
#include "prices/price_precedence.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"

namespace {

enum class Mode : std::uint8_t { AliasList, Flat, Matrix, Triangle };

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A normalizer with one alias, so that price files reach the alias lookup too.
const NameNormalizer& price_normalizer() {
  static const NameNormalizer normalizer(
      std::unordered_map<std::string, std::string>{{"ST AVOLD", "SAINT AVOLD"}});
  return normalizer;
}

const NameNormalizer& plain_normalizer() {
  static const NameNormalizer normalizer;
  return normalizer;
}

// A normal form without aliases is the normal form of itself, and holds no separator.
void check_normal_form(std::string_view name) {
  const std::string normal = plain_normalizer().normalize(name);
  if (normal.find_first_of("-/'") != std::string::npos) {
    fail("a normal form holds a separator", normal);
  }
  if (plain_normalizer().normalize(normal) != normal) {
    fail("a normal form normalizes to something else", normal);
  }
}

void fuzz_alias_list(std::string_view text) {
  LineReader lines(text);
  Report report;
  const auto read = read_alias_list(lines, "alias.csv", report);
  const auto* normalizer = std::get_if<NameNormalizer>(&read);
  LineReader again(text);
  while (const auto item = again.next()) {
    const auto* line = std::get_if<std::string_view>(&*item);
    if (line == nullptr) {
      continue;
    }
    for (const std::string& field : split_fields(*line, ',')) {
      check_normal_form(field);
      if (normalizer != nullptr) {
        (void)normalizer->normalize(field);
      }
    }
  }
}

// Every stored price is found again under its key, and the table counts them right; in a table
// filled by one triangle file, every price is stored the other way too.
void check_table(const PriceTable& table, Mode mode) {
  std::size_t visited = 0;
  table.for_each([&](NameId entry, NameId exit, VehicleType vehicle, const StoredPrice& price) {
    ++visited;
    const StoredPrice* found = table.find(entry, exit, vehicle);
    if (found == nullptr || found->price != price.price || found->year != price.year) {
      fail("a stored price is not found under its key", table.name(entry));
    }
    if (mode == Mode::Triangle) {
      const StoredPrice* back = table.find(exit, entry, vehicle);
      if (back == nullptr || back->price != price.price || back->year != price.year) {
        fail("a triangle price is not the same both ways", table.name(entry));
      }
    }
  });
  if (visited != table.size()) {
    fail("the table miscounts its prices", std::to_string(table.size()));
  }
}

void fuzz_price_file(Mode mode, VehicleType vehicle, std::string_view input) {
  const std::size_t newline = input.find('\n');
  const std::string_view file_name = input.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  // The directory listing lets no other name through.
  if (!is_valid_utf8(file_name)) {
    return;
  }
  PriceTable table;
  PriceLoaderAudit audit;
  Report report;
  const NameNormalizer& normalizer = price_normalizer();
  PriceDirectory directory{.kind = PriceFileKind::Triangle, .vehicle = vehicle};
  if (mode == Mode::Flat) {
    directory = PriceDirectory{.kind = PriceFileKind::Flat};
  } else if (mode == Mode::Matrix) {
    directory.kind = PriceFileKind::Matrix;
  }
  (void)load_price_text(directory, file_name, text, table, normalizer, audit, report);
  check_table(table, mode);
  if (audit.cars + audit.motorcycles < table.size()) {
    fail("the audit counts fewer stored prices than the table holds", file_name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto mode = static_cast<Mode>(data[0] % 4);
  const VehicleType vehicle = (data[0] & 4) != 0 ? VehicleType::Motorcycle : VehicleType::Car;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode == Mode::AliasList) {
    fuzz_alias_list(rest);
  } else {
    fuzz_price_file(mode, vehicle, rest);
  }
  return 0;
}
