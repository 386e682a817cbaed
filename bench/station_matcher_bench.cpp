// Times the station matcher on the benchmark's inputs. Run it in a working directory holding the
// price directory of scripts/bench-prices, with the toll file of scripts/bench-build-matrix.
//
// Loads the alias list and the prices as the program does, and takes the entry and exit stations
// of every stored price as the known names; the normal forms of the toll file's sections that are
// not known, each once in order of first appearance, are the unmatched names. Then, best of
// RUNS, it times building a StationMatcher over the known names and asking it for the unmatched
// ones, and prints how many got suggestions (service areas, which resemble no station, should
// get none) and the first lines of the report. With EXTRA, it does the same again with EXTRA
// more known names made up of French-looking syllables, to show how the matcher grows.
//
// Usage (in a working directory): station_matcher_bench TOLL_FILE [RUNS [EXTRA]]

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "prices/alias_list.hpp"
#include "prices/price_loading.hpp"
#include "prices/price_table.hpp"
#include "report/report.hpp"
#include "report/suggestion_phrase.hpp"
#include "stations/name_normalizer.hpp"
#include "stations/station_matcher.hpp"
#include "toll_file/toll_file.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The entry and exit stations of every stored price, each once.
std::vector<std::string> known_stations(const PriceTable& table) {
  std::vector<bool> seen;
  std::vector<std::string> names;
  const auto add = [&](NameId id) {
    if (id >= seen.size()) {
      seen.resize(id + 1, false);
    }
    if (!seen[id]) {
      seen[id] = true;
      names.emplace_back(table.name(id));
    }
  };
  table.for_each([&](NameId entry, NameId exit, VehicleType, const StoredPrice&) {
    add(entry);
    add(exit);
  });
  return names;
}

// `count` names of one to four words of French-looking syllables, some with SAINT, LE or LA in
// front or NORD or SUD after, in a fixed order: the same names on every run.
std::vector<std::string> made_up_stations(std::size_t count) {
  constexpr std::string_view syllables[] = {
      "BOUR", "GOIN",  "VIL",  "LE",  "FRAN", "CHE",  "MON",  "TÉ",  "LI",  "MAR",  "BEL",
      "FORT", "CHÂ",   "TEAU", "ROU", "EN",   "VAL",  "EN",   "CE",  "SAU", "MUR",  "NAN",
      "TES",  "AR",    "LES",  "BÉ",  "ZI",   "ERS",  "COL",  "MAR", "PER", "PI",   "GNAN",
      "TOU",  "LOUSE", "GRE",  "NO",  "BLE",  "AN",   "NE",   "CY",  "ÉPI", "NAL",  "DI",
      "JON",  "REIMS", "TROY", "ES",  "AUX",  "ERRE", "SENS", "GY",  "NE",  "VERS", "CLER"};
  constexpr std::string_view before[] = {"", "", "", "", "SAINT ", "LE ", "LA ", "L ", "LES "};
  constexpr std::string_view after[] = {
      "", "", "", "", " NORD", " SUD", " EST", " OUEST", " CENTRE", " SUR LOIRE", " LES BAINS"};
  std::uint64_t state = 2026;
  const auto next = [&state](std::size_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name(before[next(std::size(before))]);
    const std::size_t words = 1 + next(3);
    for (std::size_t w = 0; w < words; ++w) {
      if (w > 0) {
        name += ' ';
      }
      const std::size_t parts = 2 + next(2);
      for (std::size_t k = 0; k < parts; ++k) {
        name += syllables[next(std::size(syllables))];
      }
    }
    name += after[next(std::size(after))];
    names.push_back(std::move(name));
  }
  return names;
}

struct Unmatched {
  std::string normal_form;
  std::string toll_id;  // of the first toll it appears in
};

std::vector<Unmatched> unmatched_stations(const TollFile& toll_file,
                                          const NameNormalizer& normalizer,
                                          const StationMatcher& matcher) {
  std::vector<Unmatched> unmatched;
  std::unordered_set<std::string> seen;
  for (const Toll& toll : toll_file.tolls) {
    for (const Section& section : toll.sections) {
      std::string normal_form = normalizer.normalize(section.section_id);
      if (!matcher.knows(normal_form) && seen.insert(normal_form).second) {
        unmatched.push_back({std::move(normal_form), toll.toll_id});
      }
    }
  }
  return unmatched;
}

void measure(const std::vector<std::string>& known, const std::vector<std::string>& unmatched,
             int runs, bool first) {
  double best_build = 1e9;
  double best_query = 1e9;
  std::vector<StationSuggestions> suggestions;
  for (int run = 0; run < runs; ++run) {
    const auto build_start = Clock::now();
    const StationMatcher matcher(known);
    best_build = std::min(best_build, seconds_since(build_start));
    const auto query_start = Clock::now();
    suggestions = matcher.suggest_all(unmatched);
    best_query = std::min(best_query, seconds_since(query_start));
  }
  std::size_t areas = 0;
  std::size_t areas_suggested = 0;
  std::size_t others_suggested = 0;
  std::size_t clear = 0;
  for (std::size_t i = 0; i < unmatched.size(); ++i) {
    const bool area = unmatched[i].starts_with("AIRE DE SERVICE ");
    areas += area ? 1 : 0;
    if (!suggestions[i].names.empty()) {
      ++(area ? areas_suggested : others_suggested);
    }
    clear += suggestions[i].best_is_clear ? 1U : 0U;
  }
  fmt::print("known names:     {}{}\n", known.size(), first ? "" : " (with the extra ones)");
  fmt::print(
      "unmatched names: {} ({} service areas, {} with suggestions; {} others, {} with "
      "suggestions; {} clear)\n",
      unmatched.size(), areas, areas_suggested, unmatched.size() - areas, others_suggested, clear);
  fmt::print("build:           {:.3f} s (best of {})\n", best_build, runs);
  fmt::print("queries:         {:.3f} s, {:.1f} us a name\n", best_query,
             unmatched.empty() ? 0.0 : best_query * 1e6 / static_cast<double>(unmatched.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    fmt::print(stderr, "usage: station_matcher_bench TOLL_FILE [RUNS [EXTRA]]\n");
    return 64;
  }
  const int runs = argc >= 3 ? std::stoi(argv[2]) : 3;
  const std::size_t extra = argc >= 4 ? std::stoul(argv[3]) : 0;

  Report silent;  // the loaders' findings are not wanted here
  const std::optional<NameNormalizer> normalizer = load_alias_list(default_price_directory, silent);
  if (!normalizer) {
    fmt::print(stderr, "station_matcher_bench: the alias list cannot be read\n");
    return 1;
  }
  PriceTable table;
  const PriceLoaderAudit audit = load_prices(table, *normalizer, default_price_directory, silent);
  std::vector<std::string> known = known_stations(table);
  auto loaded = load_toll_file(argv[1]);
  if (const auto* error = std::get_if<TollFileError>(&loaded)) {
    fmt::print(stderr, "station_matcher_bench: {}\n", error->description);
    return 1;
  }
  const auto found_start = Clock::now();
  const StationMatcher matcher(known);
  const std::vector<Unmatched> unmatched =
      unmatched_stations(std::get<TollFile>(loaded), *normalizer, matcher);
  const double finding = seconds_since(found_start);
  fmt::print("\n{} prices; unmatched names found in {:.3f} s, building included\n",
             audit.cars + audit.motorcycles, finding);

  std::vector<std::string> unmatched_names;
  for (const Unmatched& station : unmatched) {
    unmatched_names.push_back(station.normal_form);
  }
  measure(known, unmatched_names, runs, true);

  // The first report lines, so that the suggestions can be looked at.
  std::vector<std::string> sample;
  for (const Unmatched& station : unmatched) {
    if (!station.normal_form.starts_with("AIRE DE SERVICE ")) {
      sample.push_back(station.normal_form);
    }
  }
  sample.resize(std::min<std::size_t>(sample.size(), 25));
  const std::vector<StationSuggestions> sample_suggestions = matcher.suggest_all(sample);
  for (std::size_t i = 0; i < sample.size(); ++i) {
    fmt::print("  {}: {}{}\n", sample[i], suggestion_phrase(sample_suggestions[i].names),
               sample_suggestions[i].best_is_clear ? " (alias line)" : "");
  }

  // The first names that resemble a station but got no suggestion.
  std::size_t misses = 0;
  for (std::size_t i = 0; i < unmatched.size() && misses < 10; ++i) {
    if (!unmatched_names[i].starts_with("AIRE DE SERVICE ") &&
        matcher.suggest(unmatched_names[i]).names.empty()) {
      fmt::print("  no suggestion: {}\n", unmatched_names[i]);
      ++misses;
    }
  }

  if (extra > 0) {
    const std::vector<std::string> made_up = made_up_stations(extra);
    known.insert(known.end(), made_up.begin(), made_up.end());
    measure(known, unmatched_names, runs, false);
  }
  return 0;
}
