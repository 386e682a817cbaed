/*
 * Builds price directories and toll files for tests: hand-written ones around particular station
 * names and prices, and larger ones generated by loops. The write_ functions put files at fixed
 * relative paths, so the caller must already be in a scratch directory; the other two public
 * functions only return the text of a toll file. Generated values come from loop indexes alone, so
 * each call gives the same text. station() ties write_generated_prices() to generated_toll_file(),
 * as both take their names from it.
 */
#include "end_to_end/fixtures.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "test_support.hpp"

namespace {

// A made-up station of the generated network; some names need normalizing, and every seventh
// is known to the toll file only.
std::string station(std::size_t index) {
  // For example, 4 gives Gare 4, 5 gives gare-5, 6 gives Péage d'6 and 7 gives GARE 7.
  // fmt::runtime is needed because the format is picked at run time and cannot be checked by the
  // compiler.
  static const char* const forms[] = {"Gare {}", "gare-{}", "Péage d'{}", "GARE {}"};
  return fmt::format(fmt::runtime(forms[index % 4]), index);
}

// A price in hundredths, as a price file writes it: with a decimal comma or point.
std::string price_text(std::size_t hundredths, bool comma) {
  // 405 gives 4,05 or 4.05: the width in {:02} keeps the zero.
  return fmt::format("{}{}{:02}", hundredths / 100, comma ? ',' : '.', hundredths % 100);
}

}  // namespace

void write_obsolete_prices() {
  write_file("p2/alias.csv", "");
  write_file("p2/flat/2024-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "A\tB\t4,08\t2\n"
             "B\tA\tn/c\t2,10\n");
  write_file("p2/triangle/car/2026.tsv", "A\nx\tC\n");
  std::string sections;
  for (const char* id : {"a", "b", "c"}) {
    sections += std::string(sections.empty() ? "" : ",") + R"({"section_id": ")" + id +
                R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
                     "segments": []})";
  }
  // The former car matrix has 4 from a to b, where the flat file has 4,08.
  write_file("tolls.json", R"({"tolls": [
  {"toll_id": "T1", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": ["entry_exit_price"],
   "entry_exit_matrix": [{"friendly_name": "Car", "matrix_prices": [[0, 4, 0], [0, 0, 0], [0, 0, 0]],
                          "permit_id": "", "limit_to_vehicles": []}],
   "sections": [)" + sections + "]}]}");
}

void write_station_spellings() {
  write_file("prices/alias.csv", "BOURGOIN,BOURGOIN JALLIEU\n");
  write_file("prices/flat/2026-1,2,3,4.tsv",
             "entry\texit\tcar\tmotorcycle\n"
             "Saint-Étienne Châteaucreux\tSaint-Chamond\t1,90\t1,10\n"
             "Lyon\tL'Isle-d'Abeau\t4,08\t2,47\n"
             "Lyon\tBourgoin-Jallieu\t4,94\t2,94\n"
             "Vienne Nord\tLyon\t3,00\t1,80\n"
             "Vienne Sud\tLyon\t3,20\t1,90\n");
  write_file("prices/matrix/motorcycle/2026.tsv", "X\tLyon\nGivors\t1.00\n");
  const auto section = [](std::string_view id) {
    return R"({"section_id": ")" + std::string(id) +
           R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
      "segments": []})";
  };
  const auto toll = [](std::string_view id, const std::string& sections) {
    return R"({"toll_id": ")" + std::string(id) +
           R"(", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": ["entry_exit_price"], "entry_exit_matrix": [], "sections": [)" +
           sections + "]}";
  };
  // The section names vary the spelling: St for Saint, missing apostrophes, an alias, swapped
  // words, Vienne where the prices have only Vienne Nord and Vienne Sud, and a name no price file
  // has. A7 lists Vienne twice, and A46 has one section and so no pair to price.
  write_file("tolls.json",
             "{\"tolls\": [\n" +
                 toll("A47", section("St-Étienne Châteaucreux") + "," + section("SAINT CHAMOND") +
                                 "," + section("Givors") + "," + section("Aire du Pilat")) +
                 ",\n" +
                 toll("A43", section("Lyon") + "," + section("LISLE DABEAU") + "," +
                                 section("Bourgoin") + "," + section("Jallieu Bourgoin")) +
                 ",\n" +
                 toll("A7", section("Vienne") + "," + section("Lyon") + "," +
                                section("ST ÉTIENNE CHÂTEAUCREUX") + "," + section("Vienne")) +
                 ",\n" + toll("A46", section("Lyon")) + "\n]}");
}

std::string many_unmatched_tolls() {
  std::string tolls = "{\"tolls\": [";
  for (int t = 0; t < 150; ++t) {
    tolls += t == 0 ? "\n" : ",\n";
    tolls += R"({"toll_id": "T)" + std::to_string(t) +
             R"(", "road_local_name": "", "currency": "", "currency_code": "", "polyline": "",
   "type": "", "rules": [], "entry_exit_matrix": [], "sections": [)";
    // Vienne Nord has another number in each toll and the Œillet names repeat after 40, while Lyon
    // and Viene Sud stay the same: 150 + 40 + 2 = 192 different names in 600 sections.
    for (const std::string& name :
         std::vector<std::string>{"Vienne Nord " + std::to_string(t), "Lyon",
                                  "Œillet Ørsted " + std::to_string(t % 40), "Viene Sud"}) {
      // The name that starts with Vienne stands first and takes no comma; Viene Sud, with one n,
      // does not match and gets one.
      tolls += (name.starts_with("Vienne") ? "" : ",") + std::string(R"({"section_id": ")") + name +
               R"(", "road_local_name": "", "section_local_name": "", "location": [0, 0],
      "segments": []})";
    }
    tolls += "]}";
  }
  return tolls + "\n]}";
}

// A price directory whose files overlap: the same keys in several years, in files of every
// kind, so that the load order decides which price is kept, with invalid lines among them.
void write_generated_prices() {
  constexpr std::size_t stations = 60;
  std::string aliases;
  for (std::size_t i = 0; i < stations; i += 9) {
    aliases += fmt::format("GARE {},GARE {}\n", i, i + 100);
  }
  write_file("prices/alias.csv", aliases + "no comma here\n");
  const char* const flat_names[] = {"2024-1,2,3,4.tsv", "2025-2,1,4,3.tsv", "2025-1,2,3,4.tsv",
                                    "2023 old-1,2,3,4.tsv", "9999-1,2,3,4.tsv"};
  for (std::size_t f = 0; f < std::size(flat_names); ++f) {
    std::string text = "entry\texit\tcar\tmotorcycle\n";
    const bool swapped = f == 1;  // the second file has its columns the other way round
    // File f starts at entry f and takes every second entry, so files 0, 2 and 4 share keys, as do
    // 1 and 3. Adding f to the car price makes a shared pair differ between files, which shows the
    // one that was kept: entry 2 and exit 0 give 174 in file 0 and 176 in file 2.
    for (std::size_t entry = f; entry < stations; entry += 2) {
      for (std::size_t exit = 0; exit < stations; exit += 1 + f) {
        const std::size_t car = 100 + 37 * entry + 11 * exit + f;
        const std::string bad = (entry + exit) % 23 == 0 ? "n/c" : price_text(car / 2, true);
        const std::string a = station(swapped ? exit : entry);
        const std::string b = station(swapped ? entry : exit);
        // The heading line is the same in every file, so only the list 2,1,4,3 in the file name
        // tells that the second file has exit first and car last.
        text += swapped ? fmt::format("{}\t{}\t{}\t{}\n", a, b, bad, price_text(car, false))
                        : fmt::format("{}\t{}\t{}\t{}\n", a, b, price_text(car, f % 2 == 0), bad);
      }
    }
    write_file("prices/flat/" + std::string(flat_names[f]), text);
  }
  for (const char* vehicle : {"car", "motorcycle"}) {
    std::string header = "X";
    for (std::size_t exit = 0; exit < stations; exit += 3) {
      header += "\t" + station(exit);
    }
    std::string matrix = header + "\n";
    for (std::size_t entry = 1; entry < stations; entry += 4) {
      matrix += station(entry);
      for (std::size_t exit = 0; exit < stations; exit += 3) {
        // The remainder is taken before the sum, so prices stay within 2,00 and 4,99: entry 5 and
        // exit 3 give 215, written 2,15.
        matrix += "\t" + price_text(200 + entry * exit % 300, true);
      }
      matrix += "\n";
    }
    write_file(fmt::format("prices/matrix/{}/2025 sud.tsv", vehicle), matrix);
    std::string triangle;
    for (std::size_t row = 0; row < 20; ++row) {
      // Each row has as many prices as its number, then its name: row 0 is a name alone, row 2 is
      // 3.14, 3.15 and Gare 4.
      for (std::size_t b = 0; b < row; ++b) {
        // A decimal comma is no price in a triangle file.
        triangle += price_text(300 + row * 7 + b, row == 7 && b == 3) + "\t";
      }
      triangle += station(2 * row) + "\n";
    }
    write_file(fmt::format("prices/triangle/{}/2025 A8.tsv", vehicle), triangle);
  }
}

// A toll file of `count` tolls along the generated network: most rebuilt, some skipped, some
// with a previous matrix, with a syntax error in the last toll when `broken_at_end`.
std::string generated_toll_file(std::size_t count, bool broken_at_end) {
  std::string text = "{\"tolls\": [\n";
  for (std::size_t t = 0; t < count; ++t) {
    const std::size_t sections = 2 + t * 7 % 9;
    std::string section_list;
    for (std::size_t s = 0; s < sections; ++s) {
      // Doubled braces are literal ones to fmt. Steps of 13 modulo 70 repeat no station within the
      // 2 to 10 sections of a toll. Indexes from 60 to 69 are in no generated price file: toll 2
      // reaches 62 at s = 4.
      section_list += fmt::format(
          R"({}{{"section_id": "{}", "road_local_name": "R", "section_local_name": "S {}", )"
          R"("location": [{}.5, 45.25], "segments": [{{"permalink": "p/{}", "id": {}, )"
          R"("forwards": {}, "fromNode": 1, "toNode": 2}}]}})",
          s == 0 ? "" : ", ", station((t * 5 + s * 13) % 70), s, s, t, t * 100 + s,
          s % 2 == 0 ? "true" : "false");
    }
    // Tolls 3, 14, 25 and so on have entry_exit_price as the second of two rules.
    const char* rules =
        t % 11 == 3 ? R"(["other", "entry_exit_price"])" : R"(["entry_exit_price"])";
    std::string previous;
    // Every fourth toll from T1 on has a former car matrix with one row and one column per
    // section.
    if (t % 4 == 1) {
      std::string rows;
      for (std::size_t r = 0; r < sections; ++r) {
        rows += r == 0 ? "[" : ", [";
        for (std::size_t c = 0; c < sections; ++c) {
          rows += fmt::format("{}{}", c == 0 ? "" : ", ", (r * c) % 5 == 0 ? "0" : "2.5");
        }
        rows += "]";
      }
      previous = fmt::format(R"({{"friendly_name": "Car", "matrix_prices": [{}], )"
                             R"("permit_id": "", "limit_to_vehicles": ["PRIVATE"]}})",
                             rows);
    }
    // The extra comma after the sections makes the brace behind it a syntax error, which a parser
    // meets only after count - 1 whole tolls. With a count of 0 nothing is broken.
    const bool broken = broken_at_end && t + 1 == count;
    text += fmt::format(
        R"({}{{"toll_id": "T{}", "road_local_name": "Road \"{}\"", "currency": "EUR", )"
        R"("currency_code": "978", "polyline": "poly\\{}", "type": "closed", "rules": {}, )"
        R"("entry_exit_matrix": [{}], "sections": [{}]{}}})",
        t == 0 ? "" : ",\n", t, t, t, rules, previous, section_list, broken ? "," : "");
  }
  return text + "\n]}\n";
}
