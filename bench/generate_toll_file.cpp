// Writes a large toll file for the benchmark, the same bytes on every run: by default 15,000
// tolls of 5 to 60 sections with polylines of a few kilobytes, local names that need escapes,
// segments with large ids, and price matrices for about a fifth of the tolls.
//
// With a STATIONS file (one station name a line, a blank line after each network, as the price
// generator writes it), each toll runs along consecutive stations of one network instead, spelt
// as a map spells them (some in lower case, some with spaced hyphens), with about one section in
// fifteen that no price file knows: the input of the build-matrix benchmark. Half of those are
// service areas that resemble no station; the other half are stations of the network spelt
// otherwise than in the price files (accents left out or added, ST for SAINT, a space or an
// apostrophe dropped, words in another order, a typing mistake, a leading "Péage de", or two of
// these), for the station matcher to find.
//
// TOLLS is a number or a size: large (15,000 tolls, the default) or medium (2,143, about a
// seventh of large).
//
// Usage: generate_toll_file OUTPUT [TOLLS [STATIONS]]

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A fixed pseudo-random sequence (splitmix64), so that the file never changes.
class Random {
 public:
  explicit Random(std::uint64_t seed = 20240101) : state_(seed) {}
  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from `low` to `high`, both included.
  int between(int low, int high) {
    return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  std::uint64_t state_;
};

// An encoded polyline: characters from '?' to '~', among them backslashes that need escapes.
void append_polyline(std::string& out, Random& random) {
  const int length = random.between(800, 3200);
  for (int i = 0; i < length; ++i) {
    const char c = static_cast<char>(random.between(63, 126));
    if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
}

constexpr std::string_view place_names[] = {
    "Saint-\\u00c9tienne", "L'Isle \\\"Nord\\\"", "P\u00e9age de Fleury", "Aire\\tdu Lac",
    "Gare\\/Centre",       "M\u00fchlheim",       "Porte\\nOuest",        "Val d'Or"};

// Networks of stations, each in the order of its price files.
using Networks = std::vector<std::vector<std::string>>;

Networks read_networks(const char* path) {
  std::ifstream in(path);
  if (!in) {
    fmt::print(stderr, "generate_toll_file: {}: cannot read the stations\n", path);
    std::exit(1);
  }
  Networks networks(1);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (!networks.back().empty()) {
        networks.emplace_back();
      }
    } else {
      networks.back().push_back(line);
    }
  }
  if (networks.back().empty()) {
    networks.pop_back();
  }
  return networks;
}

// `station` as a map might spell it: as it stands, in lower case, or with spaced hyphens.
std::string map_spelling(const std::string& station, Random& random) {
  std::string name = station;
  switch (random.between(0, 3)) {
    case 0:
      for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
          c = static_cast<char>(c - 'A' + 'a');
        }
      }
      break;
    case 1:
      for (std::size_t at = name.find('-'); at != std::string::npos; at = name.find('-', at + 3)) {
        name.replace(at, 1, " - ");
      }
      break;
    default:
      break;
  }
  return name;
}

// The accented letters of the price generator's names, each with its plain letter.
constexpr std::pair<std::string_view, char> accented_letters[] = {
    {"é", 'e'}, {"è", 'e'}, {"ê", 'e'}, {"â", 'a'}, {"î", 'i'}, {"ô", 'o'},
    {"û", 'u'}, {"ç", 'c'}, {"É", 'E'}, {"Î", 'I'}, {"Â", 'A'}, {"Ô", 'O'}};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every accent left out, or when there is none, an "e" after the first letter accented.
std::string without_accents(std::string name) {
  bool changed = false;
  for (const auto& [accented, plain] : accented_letters) {
    for (std::size_t at = name.find(accented); at != std::string::npos;
         at = name.find(accented, at + 1)) {
      name.replace(at, accented.size(), 1, plain);
      changed = true;
    }
  }
  if (!changed) {
    if (const std::size_t at = name.find('e', 1); at != std::string::npos) {
      name.replace(at, 1, "é");
    }
  }
  return name;
}

// "Saint-" and "Sainte-" shortened to "St-" and "Ste-", or nothing to shorten.
std::optional<std::string> abbreviated(const std::string& name) {
  for (const auto& [long_form, short_form] :
       {std::pair<std::string_view, std::string_view>{"Sainte-", "Ste-"}, {"Saint-", "St-"}}) {
    if (const std::size_t at = name.find(long_form); at != std::string::npos) {
      std::string shortened = name;
      shortened.replace(at, long_form.size(), short_form);
      return shortened;
    }
  }
  return std::nullopt;
}

// One space, hyphen or apostrophe left out.
std::string without_a_space(std::string name, Random& random) {
  std::vector<std::size_t> separators;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] == ' ' || name[at] == '-' || name[at] == '\'') {
      separators.push_back(at);
    }
  }
  if (!separators.empty()) {
    name.erase(separators[random.next() % separators.size()], 1);
  }
  return name;
}

// The first word moved to the end, or nothing for a single word.
std::optional<std::string> in_another_order(const std::string& name) {
  const std::size_t end = name.find_first_of(" -");
  if (end == std::string::npos) {
    return std::nullopt;
  }
  return name.substr(end + 1) + " " + name.substr(0, end);
}

// Two neighbouring letters of the longest plain word swapped, or one doubled when they are
// alike.
std::string with_a_typo(std::string name) {
  std::size_t best = 0;
  std::size_t best_length = 0;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t end = at;
    while (end < name.size() && is_ascii_letter(name[end])) {
      ++end;
    }
    if (end - at > best_length) {
      best = at;
      best_length = end - at;
    }
    at = end + 1;
  }
  if (best_length < 4) {
    return name + "e";
  }
  const std::size_t at = best + best_length / 2;
  if (name[at] == name[at - 1]) {
    name.insert(at, 1, name[at]);
  } else {
    std::swap(name[at], name[at - 1]);
  }
  return name;
}

// `station` spelt in one of the ways that maps and price tables differ.
std::string spelt_otherwise(const std::string& station, Random& random) {
  switch (random.between(0, 7)) {
    case 0:
      return without_accents(station);
    case 1:
      return abbreviated(station).value_or(with_a_typo(station));
    case 2:
      return without_a_space(station, random);
    case 3:
      return in_another_order(station).value_or(without_accents(station));
    case 4:
      return with_a_typo(station);
    case 5:
      return "Péage de " + station;
    case 6:
      return with_a_typo(without_accents(station));
    default:
      return "Péage de " + abbreviated(station).value_or(without_accents(station));
  }
}

// The same, never as it stands: a typing mistake where the way drawn changes nothing.
std::string misspelling(const std::string& station, Random& random) {
  std::string spelt = spelt_otherwise(station, random);
  return spelt == station ? with_a_typo(station) : spelt;
}

// `section_id` given: the section of a station; otherwise a made-up one.
void append_section(std::string& out, Random& random, int road, int section,
                    const std::string* section_id = nullptr) {
  const std::string_view name = place_names[random.next() % std::size(place_names)];
  const std::string id =
      section_id != nullptr ? *section_id : fmt::format("{} {}-{}", name, road, section);
  fmt::format_to(std::back_inserter(out),
                 R"({{"section_id": "{}", "road_local_name": "A{}", )"
                 R"("section_local_name": "{}", "location": [{}.{:05}, {}.{:05}], "segments": [)",
                 id, road, name, random.between(40, 51), random.between(0, 99999),
                 random.between(-4, 8), random.between(0, 99999));
  const int segments = random.between(1, 2);
  for (int i = 0; i < segments; ++i) {
    const std::uint64_t id = 1'000'000'000'000ULL + random.next() % 9'000'000'000'000'000'000ULL;
    fmt::format_to(std::back_inserter(out),
                   R"({}{{"permalink": "https:\/\/map.example\/s\/{}", "id": {}, )"
                   R"("forwards": {}, "fromNode": {}, "toNode": {}}})",
                   i > 0 ? ", " : "", id, id, random.next() % 2 == 0 ? "true" : "false",
                   random.next() % 100'000'000'000ULL, random.next() % 100'000'000'000ULL);
  }
  out += "]}";
}

void append_matrix(std::string& out, Random& random, int sections, std::string_view vehicle) {
  fmt::format_to(std::back_inserter(out), R"({{"friendly_name": "{}", "matrix_prices": [)",
                 vehicle);
  for (int row = 0; row < sections; ++row) {
    out += row > 0 ? ", [" : "[";
    for (int column = 0; column < sections; ++column) {
      if (column > 0) {
        out += ", ";
      }
      if (row == column) {
        out += '0';
      } else {
        fmt::format_to(std::back_inserter(out), "{}.{}", random.between(0, 60),
                       random.between(0, 9));
      }
    }
    out += ']';
  }
  fmt::format_to(std::back_inserter(out), R"(], "permit_id": "", "limit_to_vehicles": ["{}"]}})",
                 vehicle);
}

// `spelling` chooses how unknown sections are spelt; it is a sequence of its own, so that the
// rest of the file stays as it was before misspellings were added.
void append_toll(std::string& out, Random& random, Random& spelling, int road,
                 const Networks& networks) {
  int sections = random.between(5, 60);
  // The stations of a toll along one network, when there are networks.
  std::vector<std::string> section_ids;
  if (!networks.empty()) {
    const auto& network = networks[random.next() % networks.size()];
    sections = std::min(sections, static_cast<int>(network.size()));
    const auto first = random.next() % (network.size() - static_cast<std::size_t>(sections) + 1);
    for (int section = 0; section < sections; ++section) {
      const std::string& station = network[first + section];
      if (random.between(0, 14) != 0) {
        section_ids.push_back(map_spelling(station, random));
      } else if (spelling.next() % 2 == 0) {
        section_ids.push_back(fmt::format("Aire de service {}-{}", road, section));
      } else {
        section_ids.push_back(map_spelling(misspelling(station, spelling), spelling));
      }
    }
  }
  fmt::format_to(std::back_inserter(out),
                 R"({{"toll_id": "toll-{}", "road_local_name": "A{}", "currency": "EUR", )"
                 R"("currency_code": "EUR", "source": "import", "polyline": ")",
                 road, road);
  append_polyline(out, random);
  out += R"(", "type": "entry_exit", "rules": ["entry_exit_price"], "entry_exit_matrix": [)";
  if (random.between(0, 4) == 0) {
    append_matrix(out, random, sections, "CAR");
    out += ", ";
    append_matrix(out, random, sections, "MOTORCYCLE");
  }
  out += R"(], "sections": [)";
  for (int section = 0; section < sections; ++section) {
    if (section > 0) {
      out += ", ";
    }
    append_section(out, random, road, section,
                   section_ids.empty() ? nullptr : &section_ids[section]);
  }
  out += "]}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    fmt::print(stderr, "usage: generate_toll_file OUTPUT [TOLLS [STATIONS]]\n");
    return 64;
  }
  const std::string_view size = argc >= 3 ? argv[2] : "large";
  const int tolls = size == "large" ? 15000 : size == "medium" ? 2143 : std::stoi(argv[2]);
  const Networks networks = argc == 4 ? read_networks(argv[3]) : Networks{};
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    fmt::print(stderr, "generate_toll_file: {}: cannot create the file\n", argv[1]);
    return 1;
  }
  Random random;
  Random spelling(2026);
  std::string out = "{\"tolls\": [\n";
  for (int road = 0; road < tolls; ++road) {
    append_toll(out, random, spelling, road, networks);
    out += road + 1 < tolls ? ",\n" : "\n";
    std::fwrite(out.data(), 1, out.size(), file);
    out.clear();
  }
  out = "]}\n";
  std::fwrite(out.data(), 1, out.size(), file);
  if (std::fclose(file) != 0) {
    fmt::print(stderr, "generate_toll_file: {}: cannot write the file\n", argv[1]);
    return 1;
  }
  return 0;
}
