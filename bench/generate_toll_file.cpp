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
// With --previous REBUILT, the out.json that build-matrix wrote for the toll file that the same
// arguments write without it, each toll carries last year's Car and Motorcycle matrices in place
// of its own, as a price update leaves them: n by n from the rebuilt prices, nine pairs in ten
// 1% to 5% cheaper last year (both ways alike), the others unchanged, and planted among them the
// changes a review must point at: about one priced cell in 20,000 each a decimal slip (ten times
// or a tenth of last year's price), a rise of 20% to 60%, or a fall of 2% to 30%; one missing cell
// in 2,500 a lost price (a price last year, none in the tables now); and one pair in 20 whose two
// ways the tables price differently (the spellings shape has some) the same both ways last year.
// One toll in 50 has last year's prices unchanged, one in 100 keeps its own matrices, and one in
// 100 has matrices of one station fewer (its sections have changed since). The rest of the file is
// the same bytes as without the option; what was planted is printed.
//
// Usage: generate_toll_file OUTPUT [TOLLS [STATIONS [--previous REBUILT]]]

#include <fmt/core.h>
#include <fmt/format.h>

// Boost.JSON header-only: this program links nothing but {fmt}.
#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/src.hpp>
#include <cmath>
#include <cstddef>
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
    const std::uint64_t segment_id =
        1'000'000'000'000ULL + random.next() % 9'000'000'000'000'000'000ULL;
    fmt::format_to(std::back_inserter(out),
                   R"({}{{"permalink": "https:\/\/map.example\/s\/{}", "id": {}, )"
                   R"("forwards": {}, "fromNode": {}, "toNode": {}}})",
                   i > 0 ? ", " : "", segment_id, segment_id,
                   random.next() % 2 == 0 ? "true" : "false", random.next() % 100'000'000'000ULL,
                   random.next() % 100'000'000'000ULL);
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

// The Car and Motorcycle prices of a toll as build-matrix rebuilt them, in hundredths, row after
// row; empty when the toll has no matrix of that class.
struct RebuiltToll {
  std::size_t size = 0;
  std::vector<std::uint16_t> car{};
  std::vector<std::uint16_t> motorcycle{};
};

// Collects the prices of every toll's first "Car" and "Motorcycle" matrices from the events of
// Boost.JSON's parser, as they stream past: the file build-matrix writes is about four times the
// toll file, and nothing else of it is kept.
class RebuiltTollReader {
 public:
  constexpr static std::size_t max_object_size = std::size_t(-1);
  constexpr static std::size_t max_array_size = std::size_t(-1);
  constexpr static std::size_t max_key_size = std::size_t(-1);
  constexpr static std::size_t max_string_size = std::size_t(-1);

  std::vector<RebuiltToll> tolls;

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) {
    if (in(0, "tolls") && levels_.size() == 2) {
      tolls.emplace_back();
    } else if (in(2, "entry_exit_matrix") && levels_.size() == 4) {
      matrix_name_.clear();
      matrix_rows_ = 0;
      matrix_.clear();
    }
    levels_.push_back(Level{.object = true});
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) {
    levels_.pop_back();
    if (in(2, "entry_exit_matrix") && levels_.size() == 4) {
      RebuiltToll& toll = tolls.back();
      std::vector<std::uint16_t>* prices = matrix_name_ == "Car"          ? &toll.car
                                           : matrix_name_ == "Motorcycle" ? &toll.motorcycle
                                                                          : nullptr;
      if (prices != nullptr && prices->empty() && matrix_rows_ * matrix_rows_ == matrix_.size()) {
        toll.size = matrix_rows_;
        *prices = std::move(matrix_);
      }
    }
    return true;
  }
  bool on_array_begin(boost::json::error_code&) {
    if (levels_.size() == 6 && in(4, "matrix_prices")) {
      ++matrix_rows_;
    }
    levels_.push_back(Level{});
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) {
    levels_.pop_back();
    return true;
  }
  bool on_key_part(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    text_.append(part.data(), part.size());
    return true;
  }
  bool on_key(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    text_.append(part.data(), part.size());
    levels_.back().key = std::move(text_);
    text_.clear();
    return true;
  }
  bool on_string_part(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    if (is_matrix_name()) {
      text_.append(part.data(), part.size());
    }
    return true;
  }
  bool on_string(boost::json::string_view part, std::size_t, boost::json::error_code&) {
    if (is_matrix_name()) {
      text_.append(part.data(), part.size());
      matrix_name_ = std::move(text_);
      text_.clear();
    }
    return true;
  }
  bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_int64(std::int64_t value, boost::json::string_view, boost::json::error_code&) {
    return on_price(static_cast<double>(value));
  }
  bool on_uint64(std::uint64_t value, boost::json::string_view, boost::json::error_code&) {
    return on_price(static_cast<double>(value));
  }
  bool on_double(double value, boost::json::string_view, boost::json::error_code&) {
    return on_price(value);
  }
  bool on_bool(bool, boost::json::error_code&) { return true; }
  bool on_null(boost::json::error_code&) { return true; }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  struct Level {
    bool object = false;
    std::string key{};  // of an object, the last key read
  };

  // Whether the value being read has `key` at `level`, as the object there stands.
  bool in(std::size_t level, std::string_view key) const {
    return levels_.size() > level && levels_[level].object && levels_[level].key == key;
  }
  bool is_matrix_name() const { return levels_.size() == 5 && in(4, "friendly_name"); }
  bool on_price(double value) {
    if (levels_.size() == 7 && in(4, "matrix_prices")) {
      matrix_.push_back(static_cast<std::uint16_t>(std::lround(value * 100)));
    }
    return true;
  }

  std::vector<Level> levels_;
  std::string text_;
  std::string matrix_name_;
  std::size_t matrix_rows_ = 0;
  std::vector<std::uint16_t> matrix_;
};

std::vector<RebuiltToll> read_rebuilt_tolls(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    fmt::print(stderr, "generate_toll_file: {}: cannot read the rebuilt toll file\n", path);
    std::exit(1);
  }
  boost::json::basic_parser<RebuiltTollReader> parser(boost::json::parse_options{});
  std::vector<char> buffer(1 << 20);
  boost::json::error_code error;
  for (;;) {
    const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
    const bool more = read == buffer.size();
    parser.write_some(more, buffer.data(), read, error);
    if (error || !more) {
      break;
    }
  }
  std::fclose(file);
  if (error) {
    fmt::print(stderr, "generate_toll_file: {}: {}\n", path, error.message());
    std::exit(1);
  }
  return std::move(parser.handler().tolls);
}

// How last year's matrices differ from the rebuilt ones, in what the price update did and in
// what it planted for a review to find.
struct UpdateCounts {
  std::size_t with_previous = 0;      // tolls with n x n matrices of last year
  std::size_t unchanged_tolls = 0;    // of these, tolls whose prices did not change
  std::size_t without_previous = 0;   // tolls without matrices of last year
  std::size_t other_size = 0;         // tolls with matrices of last year of another size
  std::size_t lost = 0;               // cells that had a price and have none now
  std::size_t decimal_slips = 0;      // cells ten times or a tenth of last year's
  std::size_t large_rises = 0;        // cells 20% to 60% dearer
  std::size_t falls = 0;              // cells 2% to 30% cheaper
  std::size_t directions_differ = 0;  // pairs equal both ways last year and no longer
};

// Last year's price of `price` in a price update: 1% to 5% lower, or unchanged for one pair in
// ten. Both ways of a pair share their update.
std::uint16_t before_rise(std::uint16_t price, std::uint32_t per_mille) {
  return static_cast<std::uint16_t>((price * 1000U + (1000U + per_mille) / 2) /
                                    (1000U + per_mille));
}

// Writes last year's matrix of one vehicle class of a toll from the rebuilt one: a price
// update of a few percent, with planted changes that a review must point at.
void append_previous_matrix(std::string& out, const std::vector<std::uint16_t>& rebuilt,
                            std::size_t size, bool changed, std::string_view vehicle,
                            std::string_view limits, Random& update, UpdateCounts& counts) {
  std::vector<std::uint16_t> previous(rebuilt.size(), 0);
  for (std::size_t a = 0; a < size; ++a) {
    for (std::size_t b = a + 1; b < size; ++b) {
      const std::size_t forth = a * size + b;
      const std::size_t back = b * size + a;
      const std::uint32_t rise = !changed || update.between(0, 9) == 0
                                     ? 0
                                     : static_cast<std::uint32_t>(update.between(10, 50));
      previous[forth] = before_rise(rebuilt[forth], rise);
      previous[back] = before_rise(rebuilt[back], rise);
      if (changed && rebuilt[forth] != 0 && rebuilt[back] != 0 && rebuilt[forth] != rebuilt[back] &&
          update.between(0, 19) == 0) {
        previous[forth] = previous[back] =
            before_rise(std::min(rebuilt[forth], rebuilt[back]), rise);
        ++counts.directions_differ;
        continue;
      }
      if (!changed) {
        continue;
      }
      for (const std::size_t cell : {forth, back}) {
        const std::uint16_t price = rebuilt[cell];
        if (price == 0) {
          if (update.between(0, 2499) == 0) {
            previous[cell] = static_cast<std::uint16_t>(update.between(200, 6000));
            ++counts.lost;
          }
          continue;
        }
        switch (update.between(0, 19'999)) {
          case 0:
            if (price >= 500 && update.between(0, 3) != 0) {
              previous[cell] = static_cast<std::uint16_t>((price + 5) / 10);  // 4.20 read as 42.00
            } else if (price <= 6553) {
              previous[cell] = static_cast<std::uint16_t>(price * 10);  // 42.00 put right
            } else {
              break;
            }
            ++counts.decimal_slips;
            break;
          case 1:
            previous[cell] =
                before_rise(price, static_cast<std::uint32_t>(update.between(200, 600)));
            ++counts.large_rises;
            break;
          case 2: {
            const std::uint32_t dearer =
                (price * static_cast<std::uint32_t>(update.between(1020, 1300)) + 999) / 1000;
            if (dearer <= 65535) {
              previous[cell] = static_cast<std::uint16_t>(dearer);
              ++counts.falls;
            }
            break;
          }
          default:
            break;
        }
      }
    }
  }
  fmt::format_to(std::back_inserter(out), R"({{"friendly_name": "{}", "matrix_prices": [)",
                 vehicle);
  for (std::size_t row = 0; row < size; ++row) {
    out += row > 0 ? ", [" : "[";
    for (std::size_t column = 0; column < size; ++column) {
      const std::uint16_t price = previous[row * size + column];
      out += column > 0 ? ", " : "";
      if (price == 0) {
        out += '0';
      } else {
        fmt::format_to(std::back_inserter(out), "{}.{:02}", price / 100, price % 100);
      }
    }
    out += ']';
  }
  fmt::format_to(std::back_inserter(out), R"(], "permit_id": "", "limit_to_vehicles": [{}]}})",
                 limits);
}

// Last year's matrices of every toll, from the prices that build-matrix rebuilt for the same
// tolls without them.
class LastYear {
 public:
  explicit LastYear(std::vector<RebuiltToll> rebuilt) : rebuilt_(std::move(rebuilt)) {}

  // Writes the matrices of last year of toll `road`, of `sections` sections, to `out`; or writes
  // nothing and returns false for one toll in 100, which keeps the matrices it had, and writes
  // matrices of one station fewer for another one in 100, whose sections have changed since.
  bool append_matrices(std::string& out, int road, int sections) {
    if (static_cast<std::size_t>(road) >= rebuilt_.size() ||
        rebuilt_[static_cast<std::size_t>(road)].size != static_cast<std::size_t>(sections) ||
        rebuilt_[static_cast<std::size_t>(road)].car.empty() ||
        rebuilt_[static_cast<std::size_t>(road)].motorcycle.empty()) {
      fmt::print(stderr,
                 "generate_toll_file: the rebuilt toll file has no {} x {} matrices for toll {}\n",
                 sections, sections, road);
      std::exit(1);
    }
    const RebuiltToll& toll = rebuilt_[static_cast<std::size_t>(road)];
    switch (update_.between(0, 99)) {
      case 0:
        ++counts_.without_previous;
        return false;
      case 1: {
        ++counts_.other_size;
        const std::size_t size = toll.size - 1;
        std::vector<std::uint16_t> car;
        std::vector<std::uint16_t> motorcycle;
        for (std::size_t row = 0; row < size; ++row) {
          const auto from = static_cast<std::ptrdiff_t>(row * toll.size);
          const auto to = from + static_cast<std::ptrdiff_t>(size);
          car.insert(car.end(), toll.car.begin() + from, toll.car.begin() + to);
          motorcycle.insert(motorcycle.end(), toll.motorcycle.begin() + from,
                            toll.motorcycle.begin() + to);
        }
        append_both(out, car, motorcycle, size, false);
        return true;
      }
      default:
        break;
    }
    ++counts_.with_previous;
    // One toll in 50 has the same prices as last year.
    const bool changed = update_.between(0, 49) != 0;
    counts_.unchanged_tolls += changed ? 0 : 1;
    append_both(out, toll.car, toll.motorcycle, toll.size, changed);
    return true;
  }

  const UpdateCounts& counts() const { return counts_; }

 private:
  void append_both(std::string& out, const std::vector<std::uint16_t>& car,
                   const std::vector<std::uint16_t>& motorcycle, std::size_t size, bool changed) {
    append_previous_matrix(out, car, size, changed, "Car", R"("PRIVATE", "TAXI", "EV")", update_,
                           counts_);
    out += ", ";
    append_previous_matrix(out, motorcycle, size, changed, "Motorcycle", R"("MOTORCYCLE")", update_,
                           counts_);
  }

  std::vector<RebuiltToll> rebuilt_;
  Random update_{19};
  UpdateCounts counts_;
};

// `spelling` chooses how unknown sections are spelt; it is a sequence of its own, so that the
// rest of the file stays as it was before misspellings were added.
// `last_year`, when given, writes the matrices of last year in place of the toll's own.
void append_toll(std::string& out, Random& random, Random& spelling, int road,
                 const Networks& networks, LastYear* last_year) {
  int sections = random.between(5, 60);
  // The stations of a toll along one network, when there are networks.
  std::vector<std::string> section_ids;
  if (!networks.empty()) {
    const auto& network = networks[random.next() % networks.size()];
    sections = std::min(sections, static_cast<int>(network.size()));
    const auto first = random.next() % (network.size() - static_cast<std::size_t>(sections) + 1);
    for (int section = 0; section < sections; ++section) {
      const std::string& station = network[first + static_cast<std::size_t>(section)];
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
  // Drawn whether they are written or not, so that the rest of the file stays the same.
  std::string matrices;
  if (random.between(0, 4) == 0) {
    append_matrix(matrices, random, sections, "CAR");
    matrices += ", ";
    append_matrix(matrices, random, sections, "MOTORCYCLE");
  }
  if (last_year == nullptr || !last_year->append_matrices(out, road, sections)) {
    out += matrices;
  }
  out += R"(], "sections": [)";
  for (int section = 0; section < sections; ++section) {
    if (section > 0) {
      out += ", ";
    }
    append_section(out, random, road, section,
                   section_ids.empty() ? nullptr : &section_ids[static_cast<std::size_t>(section)]);
  }
  out += "]}";
}

}  // namespace

int main(int argc, char** argv) {
  const bool previous = argc == 6 && std::string_view(argv[4]) == "--previous";
  if (argc < 2 || argc > 6 || argc == 5 || (argc == 6 && !previous)) {
    fmt::print(stderr,
               "usage: generate_toll_file OUTPUT [TOLLS [STATIONS [--previous REBUILT]]]\n");
    return 64;
  }
  const std::string_view size = argc >= 3 ? argv[2] : "large";
  const int tolls = size == "large" ? 15000 : size == "medium" ? 2143 : std::stoi(argv[2]);
  const Networks networks = argc >= 4 ? read_networks(argv[3]) : Networks{};
  std::optional<LastYear> last_year;
  if (previous) {
    last_year.emplace(read_rebuilt_tolls(argv[5]));
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    fmt::print(stderr, "generate_toll_file: {}: cannot create the file\n", argv[1]);
    return 1;
  }
  Random random;
  Random spelling(2026);
  std::string out = "{\"tolls\": [\n";
  for (int road = 0; road < tolls; ++road) {
    append_toll(out, random, spelling, road, networks, last_year ? &*last_year : nullptr);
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
  if (last_year) {
    const UpdateCounts& counts = last_year->counts();
    fmt::print(
        "last year's matrices: {} tolls n x n ({} of them unchanged), {} without, {} of another "
        "size\nplanted, both classes: {} lost prices, {} decimal slips, {} large rises, {} falls, "
        "{} pairs whose directions now differ\n",
        counts.with_previous, counts.unchanged_tolls, counts.without_previous, counts.other_size,
        counts.lost, counts.decimal_slips, counts.large_rises, counts.falls,
        counts.directions_differ);
  }
  return 0;
}
