// Writes a realistic price directory for the loading benchmark: flat price files of several toll
// networks in four column layouts, matrix files for Car and Motorcycle, triangle files for both,
// and an alias list of a few hundred names. The output depends on nothing but the program itself
// and the size asked for: every run writes the same bytes.
//
// Sizes: large (the default) has networks of 500 stations in the flat files, about 2 million
// lines, and 800 x 800 matrices and triangles of 800 stations; medium has about a seventh of the
// prices of large: networks of 189 stations, 302 x 302 matrices and triangles of 302 stations.
//
// Usage: generate_prices <directory> [large|medium]   (creates <directory>/prices, and
// <directory>/stations.txt with the stations of each network in the order of its price files, a
// blank line after each, for the toll file generator)

#include <fmt/core.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Prices in hundredths: a base fee and a rate per km, a motorcycle paying 60 percent.
std::uint32_t car_price(std::uint32_t from_km, std::uint32_t to_km) {
  const std::uint32_t distance = from_km > to_km ? from_km - to_km : to_km - from_km;
  return 60 + distance * 11;
}
std::uint32_t motorcycle_price(std::uint32_t car) { return car * 6 / 10; }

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
  const char* line_end = layout == FlatLayout::WithRoad ? "\r\n" : "\n";
  const char separator = layout == FlatLayout::ExitEntryMotorcycleCar ? '.' : ',';
  out.write(fmt::format("header of {} for {}{}", region, year, line_end));
  std::string line;
  for (std::size_t a = 0; a < network.stations.size(); ++a) {
    const std::string entry = abbreviate ? abbreviated(network.stations[a]) : network.stations[a];
    for (std::size_t b = 0; b < network.stations.size(); ++b) {
      if (a == b) {
        continue;
      }
      const std::string& exit = network.stations[b];
      // Prices of older years were a little lower.
      const std::uint32_t car =
          car_price(network.km[a], network.km[b]) * (100 - (2026 - year)) / 100;
      std::string car_text = price_text(car, separator);
      const std::string motorcycle_text = price_text(motorcycle_price(car), separator);
      if (random.below(200'000) == 0) {
        car_text = "n/c";
      }
      const std::uint32_t distance = network.km[a] > network.km[b] ? network.km[a] - network.km[b]
                                                                   : network.km[b] - network.km[a];
      switch (layout) {
        case FlatLayout::EntryExitCarMotorcycle:
          line = fmt::format("{}\t{}\t{}\t{}", entry, exit, car_text, motorcycle_text);
          break;
        case FlatLayout::ExitEntryMotorcycleCar:
          line = fmt::format("{}\t{}\t{}\t{}", exit, entry, motorcycle_text, car_text);
          break;
        case FlatLayout::WithRoad:
          line = fmt::format("{}\t{}\tA{}\t{}\t{}", entry, exit, 4 + a % 80, car_text,
                             motorcycle_text);
          break;
        case FlatLayout::WithDistance:
          line = fmt::format("{}\t{}\t{}\tA{}\t{}\t{}", exit, distance, entry, 4 + b % 80, car_text,
                             motorcycle_text);
          break;
      }
      line += line_end;
      out.write(line);
    }
  }
}

// A header of exit stations after the corner cell, then one line per entry station.
void write_matrix_file(const std::filesystem::path& path, const Network& network, bool motorcycle) {
  OutputFile out(path);
  std::string line = "De \\ à";
  for (const std::string& exit : network.stations) {
    line += '\t';
    line += exit;
  }
  line += '\n';
  out.write(line);
  for (std::size_t a = 0; a < network.stations.size(); ++a) {
    line = network.stations[a];
    for (std::size_t b = 0; b < network.stations.size(); ++b) {
      const std::uint32_t car = a == b ? 0 : car_price(network.km[a], network.km[b]);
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

}  // namespace

int main(int argc, char** argv) {
  const std::string_view size_name = argc == 3 ? argv[2] : "large";
  if (argc < 2 || argc > 3 || (size_name != "large" && size_name != "medium")) {
    fmt::print(stderr, "usage: generate_prices <directory> [large|medium]\n");
    return 64;
  }
  const InputSize size = size_name == "large"
                             ? InputSize{.flat_stations = 500, .grid_stations = 800}
                             : InputSize{.flat_stations = 189, .grid_stations = 302};
  const std::filesystem::path prices = std::filesystem::path(argv[1]) / "prices";
  std::filesystem::remove_all(prices);
  for (const char* sub :
       {"flat", "matrix/car", "matrix/motorcycle", "triangle/car", "triangle/motorcycle"}) {
    std::filesystem::create_directories(prices / sub);
  }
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
  write_matrix_file(prices / "matrix/car/2026 grand réseau.tsv", matrix_network, false);
  write_matrix_file(prices / "matrix/motorcycle/2026 grand réseau.tsv", matrix_network, true);
  const Network triangle_network = take_network(names, next_name, size.grid_stations, random);
  write_triangle_file(prices / "triangle/car/2026 réseau sud.tsv", triangle_network, false);
  write_triangle_file(prices / "triangle/motorcycle/2026 réseau sud.tsv", triangle_network, true);
  write_alias_list(prices / "alias.csv", abbreviated_networks);
  OutputFile stations(std::filesystem::path(argv[1]) / "stations.txt");
  networks.push_back(matrix_network);
  networks.push_back(triangle_network);
  for (const Network& network : networks) {
    for (const std::string& station : network.stations) {
      stations.write(station + "\n");
    }
    stations.write("\n");
  }
  fmt::print("{} station names\n", next_name);
  return 0;
}
