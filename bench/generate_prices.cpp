// Writes a realistic price directory for the loading benchmark. The output depends on nothing but
// the program itself, the size and the shape asked for: every run writes the same bytes.
//
// Shapes:
//   networks (the default): flat price files of several toll networks in four column layouts,
//     matrix files for Car and Motorcycle, triangle files for both, and an alias list of a few
//     hundred names. Large has networks of 500 stations in the flat files, about 2 million lines,
//     each file listing the exits of one entry station after another, and 800 x 800 matrices and
//     triangles of 800 stations; medium has about a seventh of the prices of large: networks of
//     189 stations, 302 x 302 matrices and triangles of 302 stations.
//   spellings: about 2 million flat lines in eight files of 150,000 to 470,000 lines, the four
//     layouts again, and the matrices and triangles of networks; the flat files spell about 5,000
//     stations in some 40,000 ways (letter case, accents left out, hyphens as spaces, spaced or as
//     slashes, spaces as hyphens, apostrophes as spaces or hyphens, "St" for "Saint", as the
//     exports of several operators do; the alias list, about 4,000 lines, brings back the accents
//     and the "Saint"), each line drawing one of its station's spellings, and list the pairs of
//     stations in random order. Each file prices the pairs of stations of its road at most a few
//     hundred stations apart (one pair in 500 a little dearer one way), and neighbouring files
//     share their end stations, whose pairs both list. Large keeps about 6.46 million prices;
//     medium has a seventh of the lines, on roads of 2.6 times fewer stations (the square root
//     of 7), and the 302-station grids of the networks' medium.
//   many-files: 100,000 matrix files of one header and one row each (50,000 for each vehicle
//     class): one file for each of ten blocks of twenty exits of each of 5,000 stations of one road
//     (2 million prices); medium has a seventh of the stations, and of the files.
//
// Usage: generate_prices <directory> [large|medium [networks|spellings|many-files]]   (creates
// <directory>/prices, and <directory>/stations.txt with the stations of each network in the order
// of its price files, a blank line after each, for the toll file generator; the new shapes also
// write <directory>/prices-kept.txt, the number of prices that the price table should keep)

#include <fmt/core.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stations/name_normalizer.hpp"

namespace {

// A small, fixed pseudo-random sequence (splitmix64): the same numbers on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t x = (state_ += 0x9E3779B97F4A7C15ULL);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
  }
  // A number from 0 to `bound` - 1.
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 64> place_names = {
    "Montélimar", "Bollène",  "Orange",      "Valence",      "Vienne",   "Chanas",   "Givors",
    "Nîmes",      "Arles",    "Béziers",     "Narbonne",     "Sète",     "Agde",     "Pézenas",
    "Lunel",      "Alès",     "Uzès",        "Orléans",      "Chartres", "Évreux",   "Rouen",
    "Caen",       "Lisieux",  "Bayeux",      "Étampes",      "Sens",     "Auxerre",  "Avallon",
    "Beaune",     "Chalon",   "Mâcon",       "Villefranche", "Anse",     "Limas",    "Tournus",
    "Dole",       "Besançon", "Montbéliard", "Belfort",      "Mulhouse", "Colmar",   "Sélestat",
    "Obernai",    "Saverne",  "Metz",        "Thionville",   "Nancy",    "Épinal",   "Toul",
    "Verdun",     "Reims",    "Châlons",     "Troyes",       "Langres",  "Chaumont", "Dijon",
    "Aix",        "Fréjus",   "Cannes",      "Grasse",       "Antibes",  "Menton",   "Hyères",
    "Brignoles"};
constexpr std::array<std::string_view, 7> prefixes = {"",    "Saint-", "Sainte-", "Le ",
                                                      "La ", "L'Île-", "Les Aix-"};
constexpr std::array<std::string_view, 15> suffixes = {
    "",           " Nord",      " Sud",      " Est",      " Ouest",
    "-Centre",    "-sur-Loire", "-la-Forêt", " d'Azur",   "-en-Provence",
    "-les-Bains", " Péage",     "-Ville",    " Aéroport", " Barrière"};

// Distinct station names, in a fixed shuffled order.
std::vector<std::string> station_names(Random& random) {
  std::vector<std::string> names;
  for (const std::string_view prefix : prefixes) {
    for (const std::string_view place : place_names) {
      for (const std::string_view suffix : suffixes) {
        names.push_back(std::string(prefix) + std::string(place) + std::string(suffix));
      }
    }
  }
  for (std::size_t i = names.size() - 1; i > 0; --i) {
    std::swap(names[i], names[random.below(static_cast<std::uint32_t>(i + 1))]);
  }
  return names;
}

// A toll network: its stations and where they lie along the road, in km.
struct Network {
  std::vector<std::string> stations;
  std::vector<std::uint32_t> km;
};

Network take_network(const std::vector<std::string>& names, std::size_t& next_name,
                     std::size_t size, Random& random) {
  Network network;
  for (std::size_t i = 0; i < size; ++i) {
    network.stations.push_back(names.at(next_name++));
    network.km.push_back(random.below(900));
  }
  return network;
}

std::uint32_t distance_km(std::uint32_t from_km, std::uint32_t to_km) {
  return from_km > to_km ? from_km - to_km : to_km - from_km;
}

// Prices in hundredths: a base fee and a rate per km, a motorcycle paying 60 percent.
std::uint32_t car_price(std::uint32_t from_km, std::uint32_t to_km) {
  return 60 + distance_km(from_km, to_km) * 11;
}
std::uint32_t motorcycle_price(std::uint32_t car) { return car * 6 / 10; }
// Prices of older years were a little lower.
std::uint32_t car_price_in(int year, std::uint32_t from_km, std::uint32_t to_km) {
  return car_price(from_km, to_km) * static_cast<std::uint32_t>(100 - (2026 - year)) / 100;
}

std::string price_text(std::uint32_t hundredths, char decimal_separator) {
  return fmt::format("{}{}{:02}", hundredths / 100, decimal_separator, hundredths % 100);
}

// The name as another source spells it: "Saint-" shortened to "St-", which the alias list
// brings back.
std::string abbreviated(const std::string& name) {
  if (name.starts_with("Saint-")) {
    return "St-" + name.substr(6);
  }
  return name;
}

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
      fmt::print(stderr, "generate_prices: cannot write {}\n", path.string());
      std::exit(1);
    }
  }
  ~OutputFile() { std::fclose(file_); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }

 private:
  std::FILE* file_;
};

// The column layouts of the flat files: their name after the year, and how a line is written.
enum class FlatLayout { EntryExitCarMotorcycle, ExitEntryMotorcycleCar, WithRoad, WithDistance };

std::string flat_file_name(FlatLayout layout, int year, std::string_view region) {
  switch (layout) {
    case FlatLayout::EntryExitCarMotorcycle:
      return fmt::format("{} {}-1,2,3,4.tsv", year, region);
    case FlatLayout::ExitEntryMotorcycleCar:
      return fmt::format("{} {}-2,1,4,3.tsv", year, region);
    case FlatLayout::WithRoad:
      return fmt::format("{} {}-1,2,4,5.tsv", year, region);
    case FlatLayout::WithDistance:
      return fmt::format("{} {}-3,1,5,6,2.tsv", year, region);
  }
  return {};
}

// The line end and the decimal separator of the prices of a flat file in `layout`.
std::string_view flat_line_end(FlatLayout layout) {
  return layout == FlatLayout::WithRoad ? "\r\n" : "\n";
}
char flat_decimal_separator(FlatLayout layout) {
  return layout == FlatLayout::ExitEntryMotorcycleCar ? '.' : ',';
}

// One line of a flat file in `layout`, without its line end; `road` is the number of the road of
// the layouts that have one.
std::string flat_line(FlatLayout layout, std::string_view entry, std::string_view exit,
                      std::string_view car, std::string_view motorcycle, std::uint32_t distance,
                      std::size_t road) {
  switch (layout) {
    case FlatLayout::EntryExitCarMotorcycle:
      return fmt::format("{}\t{}\t{}\t{}", entry, exit, car, motorcycle);
    case FlatLayout::ExitEntryMotorcycleCar:
      return fmt::format("{}\t{}\t{}\t{}", exit, entry, motorcycle, car);
    case FlatLayout::WithRoad:
      return fmt::format("{}\t{}\tA{}\t{}\t{}", entry, exit, road, car, motorcycle);
    case FlatLayout::WithDistance:
      return fmt::format("{}\t{}\t{}\tA{}\t{}\t{}", exit, distance, entry, road, car, motorcycle);
  }
  return {};
}

// The road number of a line of stations `a` to `b` of a network: after the entry station with a
// road column, after the exit station with a distance column.
std::size_t flat_road(FlatLayout layout, std::size_t a, std::size_t b) {
  return 4 + (layout == FlatLayout::WithDistance ? b : a) % 80;
}

// How many stations the networks have.
struct InputSize {
  std::size_t flat_stations = 0;  // each network of the flat files
  std::size_t grid_stations = 0;  // the network of the matrix files, and that of the triangles
};

// Writes every ordered pair of the network's stations; about one line in 200,000 has a price
// that is not a number.
void write_flat_file(const std::filesystem::path& directory, const Network& network,
                     FlatLayout layout, int year, std::string_view region, bool abbreviate,
                     Random& random) {
  OutputFile out(directory / flat_file_name(layout, year, region));
  const std::string_view line_end = flat_line_end(layout);
  const char separator = flat_decimal_separator(layout);
  out.write(fmt::format("header of {} for {}{}", region, year, line_end));
  std::string line;
  for (std::size_t a = 0; a < network.stations.size(); ++a) {
    const std::string entry = abbreviate ? abbreviated(network.stations[a]) : network.stations[a];
    for (std::size_t b = 0; b < network.stations.size(); ++b) {
      if (a == b) {
        continue;
      }
      const std::string& exit = network.stations[b];
      const std::uint32_t car = car_price_in(year, network.km[a], network.km[b]);
      std::string car_text = price_text(car, separator);
      const std::string motorcycle_text = price_text(motorcycle_price(car), separator);
      if (random.below(200'000) == 0) {
        car_text = "n/c";
      }
      line = flat_line(layout, entry, exit, car_text, motorcycle_text,
                       distance_km(network.km[a], network.km[b]), flat_road(layout, a, b));
      line += line_end;
      out.write(line);
    }
  }
}

// A header of the exit stations `columns` after the corner cell, then one line for each entry
// station of `rows`.
void write_matrix_file(const std::filesystem::path& path, const Network& rows,
                       const Network& columns, bool motorcycle) {
  OutputFile out(path);
  std::string line = "De \\ à";
  for (const std::string& exit : columns.stations) {
    line += '\t';
    line += exit;
  }
  line += '\n';
  out.write(line);
  for (std::size_t a = 0; a < rows.stations.size(); ++a) {
    line = rows.stations[a];
    for (std::size_t b = 0; b < columns.stations.size(); ++b) {
      const std::uint32_t car =
          rows.stations[a] == columns.stations[b] ? 0 : car_price(rows.km[a], columns.km[b]);
      line += '\t';
      line += price_text(motorcycle ? motorcycle_price(car) : car, motorcycle ? '.' : ',');
    }
    line += '\n';
    out.write(line);
  }
}

// Line r holds the prices between station r and every station before it, then its name.
void write_triangle_file(const std::filesystem::path& path, const Network& network,
                         bool motorcycle) {
  OutputFile out(path);
  std::string line;
  for (std::size_t r = 0; r < network.stations.size(); ++r) {
    line.clear();
    for (std::size_t b = 0; b < r; ++b) {
      const std::uint32_t car = car_price(network.km[r], network.km[b]);
      line += price_text(motorcycle ? motorcycle_price(car) : car, '.');
      line += '\t';
    }
    line += network.stations[r];
    line += '\n';
    out.write(line);
  }
}

// "ST ..." back to "SAINT ...", for the names that flat files abbreviate, and accent-less
// spellings back to the accented ones: a few hundred aliases in all.
void write_alias_list(const std::filesystem::path& path,
                      const std::vector<Network>& abbreviated_networks) {
  const NameNormalizer rules;
  OutputFile out(path);
  std::size_t count = 0;
  for (const Network& network : abbreviated_networks) {
    for (const std::string& name : network.stations) {
      if (name.starts_with("Saint-")) {
        out.write(
            fmt::format("{},{}\n", rules.normalize(abbreviated(name)), rules.normalize(name)));
        ++count;
      }
    }
  }
  const std::pair<std::string_view, std::string_view> plain_spellings[] = {
      {"MONTELIMAR", "MONTÉLIMAR"}, {"BOLLENE", "BOLLÈNE"}, {"NIMES", "NÎMES"},
      {"BEZIERS", "BÉZIERS"},       {"SETE", "SÈTE"},       {"EVREUX", "ÉVREUX"}};
  for (const auto& [plain, accented] : plain_spellings) {
    for (const std::string_view suffix : suffixes) {
      out.write(fmt::format("{}{},{}{}\n", plain, rules.normalize(suffix), accented,
                            rules.normalize(suffix)));
      ++count;
    }
  }
  fmt::print("{} aliases\n", count);
}

// The stations of each network, one a line in the network's order, a blank line after each: the
// list the toll file generator runs its tolls along.
void write_station_list(const std::filesystem::path& path, const std::vector<Network>& networks) {
  OutputFile stations(path);
  for (const Network& network : networks) {
    for (const std::string& station : network.stations) {
      stations.write(station + "\n");
    }
    stations.write("\n");
  }
}

// How many prices the price table should keep: the benchmark compares it with what check-prices
// says.
void write_kept_count(const std::filesystem::path& directory, std::size_t kept) {
  OutputFile(directory / "prices-kept.txt").write(fmt::format("{}\n", kept));
  fmt::print("{} prices kept\n", kept);
}

// Writes the price directory of the networks shape.
void write_networks_shape(const std::filesystem::path& directory, const InputSize& size) {
  const std::filesystem::path prices = directory / "prices";
  Random random(2026);
  const std::vector<std::string> names = station_names(random);
  std::size_t next_name = 0;

  // Seven networks, one of them also in an older file.
  struct FlatFile {
    std::size_t network;
    FlatLayout layout;
    int year;
    std::string_view region;
    bool abbreviate;
  };
  const FlatFile flat_files[] = {
      {0, FlatLayout::EntryExitCarMotorcycle, 2026, "nord", false},
      {1, FlatLayout::ExitEntryMotorcycleCar, 2026, "est", true},
      {2, FlatLayout::WithRoad, 2025, "rhône alpes", false},
      {3, FlatLayout::WithDistance, 2026, "sud ouest", true},
      {4, FlatLayout::EntryExitCarMotorcycle, 2026, "côte d'azur", false},
      {5, FlatLayout::WithRoad, 2026, "centre", false},
      {6, FlatLayout::ExitEntryMotorcycleCar, 2025, "bretagne", false},
      {0, FlatLayout::WithDistance, 2024, "nord", false},
  };
  std::vector<Network> networks;
  for (int i = 0; i < 7; ++i) {
    networks.push_back(take_network(names, next_name, size.flat_stations, random));
  }
  std::vector<Network> abbreviated_networks;
  for (const FlatFile& file : flat_files) {
    write_flat_file(prices / "flat", networks[file.network], file.layout, file.year, file.region,
                    file.abbreviate, random);
    if (file.abbreviate) {
      abbreviated_networks.push_back(networks[file.network]);
    }
  }
  const Network matrix_network = take_network(names, next_name, size.grid_stations, random);
  write_matrix_file(prices / "matrix/car/2026 grand réseau.tsv", matrix_network, matrix_network,
                    false);
  write_matrix_file(prices / "matrix/motorcycle/2026 grand réseau.tsv", matrix_network,
                    matrix_network, true);
  const Network triangle_network = take_network(names, next_name, size.grid_stations, random);
  write_triangle_file(prices / "triangle/car/2026 réseau sud.tsv", triangle_network, false);
  write_triangle_file(prices / "triangle/motorcycle/2026 réseau sud.tsv", triangle_network, true);
  write_alias_list(prices / "alias.csv", abbreviated_networks);
  networks.push_back(matrix_network);
  networks.push_back(triangle_network);
  write_station_list(directory / "stations.txt", networks);
  fmt::print("{} station names\n", next_name);
}

// More places for the new shapes, which need more station names than the networks.
constexpr std::array<std::string_view, 48> more_place_names = {"Angoulême",
                                                               "Périgueux",
                                                               "Fougères",
                                                               "Sablé",
                                                               "Château-Thierry",
                                                               "Lons-le-Saunier",
                                                               "Bourg-en-Bresse",
                                                               "Châteauroux",
                                                               "Guéret",
                                                               "Vénissieux",
                                                               "Pontarlier",
                                                               "Évian",
                                                               "Annecy",
                                                               "Chambéry",
                                                               "Albertville",
                                                               "Moûtiers",
                                                               "Gap",
                                                               "Digne",
                                                               "Forcalquier",
                                                               "Manosque",
                                                               "Cavaillon",
                                                               "Carpentras",
                                                               "Pertuis",
                                                               "Salon",
                                                               "Istres",
                                                               "Martigues",
                                                               "Aubagne",
                                                               "Draguignan",
                                                               "Montauban",
                                                               "Cahors",
                                                               "Rodez",
                                                               "Millau",
                                                               "Privas",
                                                               "Aubenas",
                                                               "Tournon",
                                                               "Lodève",
                                                               "Clermont-l'Hérault",
                                                               "Bédarieux",
                                                               "Sommières",
                                                               "Beaucaire",
                                                               "Tarascon",
                                                               "Châteaurenard",
                                                               "Sénas",
                                                               "Lançon",
                                                               "Brioude",
                                                               "Thiers",
                                                               "Nevers",
                                                               "Épernay"};

// Station names for the new shapes, in a fixed shuffled order, each with a normal form of its
// own.
std::vector<std::string> more_station_names(Random& random) {
  const NameNormalizer rules;
  std::vector<std::string> names;
  std::unordered_set<std::string> normal_forms;
  for (const std::string_view prefix : prefixes) {
    for (const auto& places : {std::span<const std::string_view>(place_names),
                               std::span<const std::string_view>(more_place_names)}) {
      for (const std::string_view place : places) {
        for (const std::string_view suffix : suffixes) {
          std::string name = fmt::format("{}{}{}", prefix, place, suffix);
          if (normal_forms.insert(rules.normalize(name)).second) {
            names.push_back(std::move(name));
          }
        }
      }
    }
  }
  for (std::size_t i = names.size() - 1; i > 0; --i) {
    std::swap(names[i], names[random.below(static_cast<std::uint32_t>(i + 1))]);
  }
  return names;
}

// The accented letters of the station names: lower case, upper case, and the plain letter.
struct AccentedLetter {
  std::string_view lower;
  std::string_view upper;
  char plain = 0;
};
constexpr AccentedLetter accented_letters[] = {{"é", "É", 'e'}, {"è", "È", 'e'}, {"ê", "Ê", 'e'},
                                               {"ë", "Ë", 'e'}, {"â", "Â", 'a'}, {"à", "À", 'a'},
                                               {"î", "Î", 'i'}, {"ï", "Ï", 'i'}, {"ô", "Ô", 'o'},
                                               {"û", "Û", 'u'}, {"ù", "Ù", 'u'}, {"ç", "Ç", 'c'}};

const AccentedLetter* accented_letter(std::string_view character) {
  for (const AccentedLetter& letter : accented_letters) {
    if (character == letter.lower || character == letter.upper) {
      return &letter;
    }
  }
  return nullptr;
}

// The characters of a UTF-8 name, each as its bytes.
std::vector<std::string_view> characters(std::string_view name) {
  std::vector<std::string_view> result;
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    result.push_back(name.substr(at, length));
    at += length;
  }
  return result;
}

enum class LetterCase { AsWritten, Upper, Lower, Title, Sentence };
enum class Separators { AsWritten, HyphensAsSpaces, SpacedHyphens, SpacesAsHyphens, Slashes };
enum class Apostrophes { AsWritten, Spaces, Hyphens };

// How an operator's export spells a station otherwise than the matrix files.
struct SpellingStyle {
  LetterCase letter_case = LetterCase::AsWritten;
  Separators separators = Separators::AsWritten;
  Apostrophes apostrophes = Apostrophes::AsWritten;
  bool plain_letters = false;  // the accents left out, which the alias list brings back
  bool short_saint = false;    // "St-" for "Saint-", "Ste-" for "Sainte-", as well
};

SpellingStyle random_style(Random& random) {
  constexpr Separators separators[] = {
      Separators::AsWritten,       Separators::AsWritten,       Separators::HyphensAsSpaces,
      Separators::HyphensAsSpaces, Separators::SpacedHyphens,   Separators::SpacedHyphens,
      Separators::SpacesAsHyphens, Separators::SpacesAsHyphens, Separators::Slashes};
  SpellingStyle style;
  style.letter_case = static_cast<LetterCase>(random.below(5));
  style.separators = separators[random.below(std::size(separators))];
  style.apostrophes = static_cast<Apostrophes>(random.below(3));
  style.plain_letters = random.below(4) == 0;
  style.short_saint = random.below(3) == 0;
  return style;
}

std::string with_letter_case(std::string_view name, LetterCase letter_case) {
  std::string result;
  bool word_start = true;
  bool first_letter = true;
  for (const std::string_view character : characters(name)) {
    const AccentedLetter* accented = accented_letter(character);
    const bool ascii_letter =
        character.size() == 1 && std::isalpha(static_cast<unsigned char>(character[0])) != 0;
    if (!ascii_letter && accented == nullptr) {
      result += character;
      word_start = true;
      continue;
    }
    bool upper = false;
    switch (letter_case) {
      case LetterCase::AsWritten:
        result += character;
        word_start = first_letter = false;
        continue;
      case LetterCase::Upper:
        upper = true;
        break;
      case LetterCase::Lower:
        break;
      case LetterCase::Title:
        upper = word_start;
        break;
      case LetterCase::Sentence:
        upper = first_letter;
        break;
    }
    if (accented != nullptr) {
      result += upper ? accented->upper : accented->lower;
    } else {
      const auto c = static_cast<unsigned char>(character[0]);
      result += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    word_start = first_letter = false;
  }
  return result;
}

std::string replaced(std::string_view name, char from, std::string_view to) {
  std::string result;
  for (const char c : name) {
    if (c == from) {
      result += to;
    } else {
      result += c;
    }
  }
  return result;
}

std::string spelt(const std::string& name, const SpellingStyle& style) {
  std::string result = name;
  if (style.short_saint) {
    if (result.starts_with("Sainte-")) {
      result = "Ste-" + result.substr(7);
    } else if (result.starts_with("Saint-")) {
      result = "St-" + result.substr(6);
    }
  }
  if (style.plain_letters) {
    std::string plain;
    for (const std::string_view character : characters(result)) {
      const AccentedLetter* accented = accented_letter(character);
      if (accented == nullptr) {
        plain += character;
      } else {
        plain += character == accented->upper
                     ? static_cast<char>(std::toupper(static_cast<unsigned char>(accented->plain)))
                     : accented->plain;
      }
    }
    result = std::move(plain);
  }
  switch (style.separators) {
    case Separators::AsWritten:
      break;
    case Separators::HyphensAsSpaces:
      result = replaced(result, '-', " ");
      break;
    case Separators::SpacedHyphens:
      result = replaced(result, '-', " - ");
      break;
    case Separators::SpacesAsHyphens:
      result = replaced(result, ' ', "-");
      break;
    case Separators::Slashes:
      result = replaced(result, '-', "/");
      break;
  }
  switch (style.apostrophes) {
    case Apostrophes::AsWritten:
      break;
    case Apostrophes::Spaces:
      result = replaced(result, '\'', " ");
      break;
    case Apostrophes::Hyphens:
      result = replaced(result, '\'', "-");
      break;
  }
  return with_letter_case(result, style.letter_case);
}

// A station of the spellings shape.
struct SpeltStation {
  std::string name;                      // as the matrix files and the station list write it
  std::vector<std::string> spellings{};  // as the flat files write it, one drawn for each line
  std::uint32_t km = 0;                  // where it lies along its road
};

// The alias list of the spellings shape, normal form to replacement, and the normal forms of
// every station, which no alias may replace.
struct SpellingAliases {
  std::map<std::string, std::string> aliases;
  std::unordered_set<std::string> station_names;
};

// Gives `station` from 2 to 15 spellings, among them those that need an alias, and the aliases
// that they need. A spelling whose alias would replace another station's name, or would mean
// another station already, is dropped.
void add_spellings(SpeltStation& station, const NameNormalizer& rules, SpellingAliases& aliases,
                   Random& random) {
  const std::string normal_form = rules.normalize(station.name);
  const std::size_t wanted = 2 + random.below(14);
  for (int attempt = 0; attempt < 60 && station.spellings.size() < wanted; ++attempt) {
    std::string spelling = spelt(station.name, random_style(random));
    if (std::find(station.spellings.begin(), station.spellings.end(), spelling) !=
        station.spellings.end()) {
      continue;
    }
    const std::string spelling_form = rules.normalize(spelling);
    if (spelling_form != normal_form) {
      if (aliases.station_names.contains(spelling_form)) {
        continue;
      }
      const auto [alias, added] = aliases.aliases.try_emplace(spelling_form, normal_form);
      if (!added && alias->second != normal_form) {
        continue;
      }
    }
    station.spellings.push_back(std::move(spelling));
  }
}

// The prices that the flat files give, as keys of entry and exit station, each as often as a
// line gives it.
struct FlatKeys {
  std::vector<std::uint64_t> car;
  std::vector<std::uint64_t> motorcycle;
};

std::size_t distinct(std::vector<std::uint64_t> keys) {
  std::sort(keys.begin(), keys.end());
  return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

// One pair of stations in 500 costs 8% more one way (towards the station that came first).
bool dearer_way(std::size_t entry, std::size_t exit) {
  Random pair((static_cast<std::uint64_t>(std::min(entry, exit)) << 32) | std::max(entry, exit));
  return entry > exit && pair.next() % 500 == 0;
}

// A road of the spellings shape and the flat file that prices it.
struct SpeltRoad {
  FlatLayout layout = FlatLayout::EntryExitCarMotorcycle;
  int year = 0;
  std::string_view region;
  std::vector<std::size_t> stations{};  // indices of the stations, in the order along the road
  std::size_t reach = 0;                // how many stations apart the farthest pair is
};

// Writes every ordered pair of the road's stations at most `reach` apart, in random order, each
// station spelt one of its ways; about one line in 200,000 has a price that is not a number.
void write_spelt_flat_file(const std::filesystem::path& directory, const SpeltRoad& road,
                           const std::vector<SpeltStation>& stations, Random& random,
                           FlatKeys& keys) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  const std::size_t count = road.stations.size();
  for (std::size_t a = 0; a < count; ++a) {
    for (std::size_t b = a > road.reach ? a - road.reach : 0; b < count && b <= a + road.reach;
         ++b) {
      if (a != b) {
        pairs.emplace_back(a, b);
      }
    }
  }
  for (std::size_t i = pairs.size() - 1; i > 0; --i) {
    std::swap(pairs[i], pairs[random.below(static_cast<std::uint32_t>(i + 1))]);
  }
  OutputFile out(directory / flat_file_name(road.layout, road.year, road.region));
  const std::string_view line_end = flat_line_end(road.layout);
  const char separator = flat_decimal_separator(road.layout);
  out.write(fmt::format("header of {} for {}{}", road.region, road.year, line_end));
  std::string line;
  for (const auto& [a, b] : pairs) {
    const std::size_t entry_index = road.stations[a];
    const std::size_t exit_index = road.stations[b];
    const SpeltStation& entry = stations[entry_index];
    const SpeltStation& exit = stations[exit_index];
    std::uint32_t car = car_price_in(road.year, entry.km, exit.km);
    if (dearer_way(entry_index, exit_index)) {
      car = car * 108 / 100;
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(entry_index) << 32) | exit_index;
    std::string car_text = price_text(car, separator);
    if (random.below(200'000) == 0) {
      car_text = "n/c";
    } else {
      keys.car.push_back(key);
    }
    keys.motorcycle.push_back(key);
    const std::string& entry_text =
        entry.spellings[random.below(static_cast<std::uint32_t>(entry.spellings.size()))];
    const std::string& exit_text =
        exit.spellings[random.below(static_cast<std::uint32_t>(exit.spellings.size()))];
    line = flat_line(road.layout, entry_text, exit_text, car_text,
                     price_text(motorcycle_price(car), separator), distance_km(entry.km, exit.km),
                     flat_road(road.layout, a, b));
    line += line_end;
    out.write(line);
  }
}

// The least reach from 60 stations (the longest toll) that gives a road of `count` stations at
// least `lines` pairs.
std::size_t reach_for(std::size_t count, std::size_t lines) {
  std::size_t reach = 60;
  while (reach + 1 < count && 2 * count * reach - reach * (reach + 1) < lines) {
    ++reach;
  }
  return reach;
}

// Writes the price directory of the spellings shape.
void write_spellings_shape(const std::filesystem::path& directory, bool large) {
  const std::filesystem::path prices = directory / "prices";
  struct FlatFile {
    FlatLayout layout;
    int year;
    std::string_view region;
    std::size_t lines;  // in the large size; a seventh of it in medium
  };
  const FlatFile flat_files[] = {
      {FlatLayout::EntryExitCarMotorcycle, 2026, "nord", 470'000},
      {FlatLayout::ExitEntryMotorcycleCar, 2026, "est", 360'000},
      {FlatLayout::WithRoad, 2025, "rhône alpes", 290'000},
      {FlatLayout::WithDistance, 2026, "sud ouest", 230'000},
      {FlatLayout::EntryExitCarMotorcycle, 2026, "côte d'azur", 190'000},
      {FlatLayout::WithRoad, 2026, "centre", 160'000},
      {FlatLayout::ExitEntryMotorcycleCar, 2025, "bretagne", 150'000},
      {FlatLayout::WithDistance, 2026, "normandie", 150'000},
  };
  // Stations shared by a road and the next one.
  const std::size_t shared = large ? 85 : 32;
  const std::size_t grid_stations = large ? 800 : 302;

  Random random(22);
  const std::vector<std::string> names = more_station_names(random);
  std::size_t next_name = 0;
  std::vector<SpeltStation> stations;
  std::vector<SpeltRoad> roads;
  for (const FlatFile& file : flat_files) {
    const std::size_t lines = large ? file.lines : file.lines / 7;
    const auto count =
        static_cast<std::size_t>(std::lround(1.43 * std::sqrt(static_cast<double>(lines))));
    SpeltRoad road{.layout = file.layout,
                   .year = file.year,
                   .region = file.region,
                   .reach = reach_for(count, lines)};
    if (!roads.empty()) {
      const std::vector<std::size_t>& before = roads.back().stations;
      road.stations.assign(before.end() - static_cast<std::ptrdiff_t>(shared), before.end());
    }
    while (road.stations.size() < count) {
      const std::uint32_t km = stations.empty() ? 0 : stations.back().km + 1 + random.below(6);
      road.stations.push_back(stations.size());
      stations.push_back(SpeltStation{.name = names.at(next_name++), .km = km});
    }
    roads.push_back(std::move(road));
  }
  const Network matrix_network = take_network(names, next_name, grid_stations, random);
  const Network triangle_network = take_network(names, next_name, grid_stations, random);

  const NameNormalizer rules;
  SpellingAliases aliases;
  for (std::size_t i = 0; i < next_name; ++i) {
    aliases.station_names.insert(rules.normalize(names[i]));
  }
  std::size_t spellings = 0;
  for (SpeltStation& station : stations) {
    add_spellings(station, rules, aliases, random);
    spellings += station.spellings.size();
  }
  // Every spelling must be its station to the program's normalizer, aliases and all.
  const NameNormalizer normalizer(
      std::unordered_map<std::string, std::string>(aliases.aliases.begin(), aliases.aliases.end()));
  for (const SpeltStation& station : stations) {
    for (const std::string& spelling : station.spellings) {
      if (normalizer.normalize(spelling) != rules.normalize(station.name)) {
        fmt::print(stderr, "generate_prices: \"{}\" is not the station {}\n", spelling,
                   station.name);
        std::exit(1);
      }
    }
  }

  FlatKeys keys;
  for (const SpeltRoad& road : roads) {
    write_spelt_flat_file(prices / "flat", road, stations, random, keys);
  }
  write_matrix_file(prices / "matrix/car/2026 grand réseau.tsv", matrix_network, matrix_network,
                    false);
  write_matrix_file(prices / "matrix/motorcycle/2026 grand réseau.tsv", matrix_network,
                    matrix_network, true);
  write_triangle_file(prices / "triangle/car/2026 réseau sud.tsv", triangle_network, false);
  write_triangle_file(prices / "triangle/motorcycle/2026 réseau sud.tsv", triangle_network, true);
  OutputFile alias_list(prices / "alias.csv");
  for (const auto& [alias, name] : aliases.aliases) {
    alias_list.write(fmt::format("{},{}\n", alias, name));
  }

  std::vector<Network> networks;
  for (const SpeltRoad& road : roads) {
    Network& network = networks.emplace_back();
    for (const std::size_t station : road.stations) {
      network.stations.push_back(stations[station].name);
    }
  }
  networks.push_back(matrix_network);
  networks.push_back(triangle_network);
  write_station_list(directory / "stations.txt", networks);
  // A matrix keeps its n x n cells, a triangle both ways of its n (n - 1) / 2 pairs.
  const std::size_t grid_prices =
      2 * (grid_stations * grid_stations) + 2 * (grid_stations * (grid_stations - 1));
  fmt::print("{} aliases\n{} station names, {} of the flat files in {} spellings\n",
             aliases.aliases.size(), next_name, stations.size(), spellings);
  write_kept_count(directory, distinct(std::move(keys.car)) + distinct(std::move(keys.motorcycle)) +
                                  grid_prices);
}

// Writes the price directory of the many-files shape: for each station of one road, ten matrix
// files of one row, with twenty of its 200 nearest stations each, for each vehicle class.
void write_many_files_shape(const std::filesystem::path& directory, bool large) {
  const std::filesystem::path prices = directory / "prices";
  constexpr std::size_t blocks = 10;
  constexpr std::size_t block_exits = 20;
  constexpr std::size_t nearest = blocks * block_exits;
  const std::size_t count = large ? 5000 : 714;
  Random random(100'000);
  const std::vector<std::string> names = more_station_names(random);
  Network road;
  for (std::size_t i = 0; i < count; ++i) {
    road.stations.push_back(names.at(i));
    road.km.push_back(road.km.empty() ? 0 : road.km.back() + 1 + random.below(6));
  }
  for (std::size_t a = 0; a < count; ++a) {
    const std::size_t first = std::min(a > nearest / 2 ? a - nearest / 2 : 0, count - nearest - 1);
    const Network entry{.stations = {road.stations[a]}, .km = {road.km[a]}};
    Network exits;
    for (std::size_t b = first; b <= first + nearest; ++b) {
      if (b != a) {
        exits.stations.push_back(road.stations[b]);
        exits.km.push_back(road.km[b]);
      }
    }
    for (std::size_t block = 0; block < blocks; ++block) {
      const auto from = static_cast<std::ptrdiff_t>(block * block_exits);
      const auto to = from + static_cast<std::ptrdiff_t>(block_exits);
      const Network columns{
          .stations = {exits.stations.begin() + from, exits.stations.begin() + to},
          .km = {exits.km.begin() + from, exits.km.begin() + to}};
      const std::string name = fmt::format("2026 poste {:04}-{}.tsv", a, block);
      write_matrix_file(prices / "matrix/car" / name, entry, columns, false);
      write_matrix_file(prices / "matrix/motorcycle" / name, entry, columns, true);
    }
  }
  OutputFile(prices / "alias.csv").write("");
  write_station_list(directory / "stations.txt", {road});
  fmt::print("{} station names, {} files\n", count, 2 * blocks * count);
  write_kept_count(directory, 2 * nearest * count);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view size_name = argc >= 3 ? argv[2] : "large";
  const std::string_view shape = argc == 4 ? argv[3] : "networks";
  if (argc < 2 || argc > 4 || (size_name != "large" && size_name != "medium") ||
      (shape != "networks" && shape != "spellings" && shape != "many-files")) {
    fmt::print(
        stderr,
        "usage: generate_prices <directory> [large|medium [networks|spellings|many-files]]\n");
    return 64;
  }
  const bool large = size_name == "large";
  const std::filesystem::path directory = argv[1];
  const std::filesystem::path prices = directory / "prices";
  std::filesystem::remove_all(prices);
  for (const char* sub :
       {"flat", "matrix/car", "matrix/motorcycle", "triangle/car", "triangle/motorcycle"}) {
    std::filesystem::create_directories(prices / sub);
  }
  if (shape == "spellings") {
    write_spellings_shape(directory, large);
  } else if (shape == "many-files") {
    write_many_files_shape(directory, large);
  } else {
    write_networks_shape(directory, large ? InputSize{.flat_stations = 500, .grid_stations = 800}
                                          : InputSize{.flat_stations = 189, .grid_stations = 302});
  }
  return 0;
}
