/*
 * Reports the sections whose station is not priced, each with the known names it may be a spelling
 * of. The constructor marks which names occur in a price, and the first query that needs the
 * matcher builds it from those marks. Answers are cached by normal form: `prepare` can fill the
 * cache on several threads beforehand, and `find` computes only what is absent from it.
 * `mark_first_appearances` remembers names from one call to the next, so the order of its calls
 * decides which station counts as first.
 */
#include "stations/unmatched_stations.hpp"

#include <tbb/concurrent_unordered_map.h>
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "parallel/index_loop.hpp"

struct UnmatchedStationFinder::Shared {
  tbb::enumerable_thread_specific<StationMatcher::Scratch> scratches;  // of `find`'s queries
  // By normal form; an entry stays where it is as others are added, on any thread.
  tbb::concurrent_unordered_map<std::string, StationSuggestions> suggestions;
};

UnmatchedStationFinder::UnmatchedStationFinder(const PriceTable& prices)
    : prices_(prices), shared_(std::make_unique<Shared>()) {
  // `priced_` is indexed by name id and grows to the larger id of each pair: with 5 entries, a
  // price from 3 to 7 resizes it to 8, and ids 5 and 6 stay false unless another price uses them.
  prices.for_each([&](NameId entry, NameId exit, VehicleType, const StoredPrice&) {
    const NameId larger = std::max(entry, exit);
    if (larger >= priced_.size()) {
      priced_.resize(larger + 1, false);
    }
    priced_[entry] = true;
    priced_[exit] = true;
  });
}

UnmatchedStationFinder::~UnmatchedStationFinder() = default;

std::vector<UnmatchedStation> UnmatchedStationFinder::find(
    const std::vector<Section>& sections, const std::vector<std::string>& names,
    const std::vector<std::optional<NameId>>& ids) {
  std::vector<UnmatchedStation> unmatched;
  // `names` and `ids` run parallel to `sections`, so both need an entry for each section.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (is_priced(ids[i])) {
      continue;
    }
    const std::string& section_id = sections[i].section_id;
    // A section id is reported once, with the name of its first unpriced occurrence.
    bool repeated = false;
    for (const UnmatchedStation& earlier : unmatched) {
      repeated = repeated || earlier.section_id == section_id;
    }
    if (repeated) {
      continue;
    }
    const StationSuggestions& suggestions = suggestions_for(names[i]);
    unmatched.push_back(UnmatchedStation{.section_id = section_id,
                                         .normal_form = names[i],
                                         .suggestions = suggestions.names,
                                         .best_is_clear = suggestions.best_is_clear});
  }
  return unmatched;
}

void UnmatchedStationFinder::mark_first_appearances(std::vector<UnmatchedStation>& stations) {
  for (UnmatchedStation& station : stations) {
    // `insert` gives true only for a name not yet in the set, so of two stations with the same
    // normal form in one call, just the earlier is marked.
    station.first_appearance = found_.insert(station.normal_form).second;
  }
}

const StationMatcher& UnmatchedStationFinder::matcher() {
  // Threads that arrive during the build wait here for it to end, then share the one matcher.
  std::call_once(matcher_built_, [&] {
    std::vector<std::string> known;
    for (NameId id = 0; id < priced_.size(); ++id) {
      if (priced_[id]) {
        known.emplace_back(prices_.name(id));
      }
    }
    matcher_.emplace(known);
  });
  return *matcher_;
}

const StationSuggestions& UnmatchedStationFinder::suggestions_for(const std::string& normal_form) {
  auto& suggestions = shared_->suggestions;
  if (const auto found = suggestions.find(normal_form); found != suggestions.end()) {
    return found->second;
  }
  // Threads that ask about the same name at once each find its suggestions; the first keeps
  // its answer.
  return suggestions
      .emplace(normal_form, matcher().suggest(normal_form, shared_->scratches.local()))
      .first->second;
}

void UnmatchedStationFinder::prepare(const std::vector<std::string>& normal_forms, JobCount jobs) {
  if (normal_forms.empty()) {
    return;
  }
  const StationMatcher& asked = matcher();
  // In pieces of a few names, each keeping its scratch space from name to name; a long name
  // costs as much as many short ones, so a piece also ends once its names are that long.
  constexpr std::size_t piece_names = 16;
  constexpr std::size_t piece_bytes = 1024;
  std::vector<std::size_t> piece_begins;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < normal_forms.size(); ++i) {
    // The size is tested before the name is added: names of 600, 600 and 10 bytes give a first
    // piece of 1200 bytes, and the third name opens the next.
    if (piece_begins.empty() || i - piece_begins.back() == piece_names || bytes >= piece_bytes) {
      piece_begins.push_back(i);
      bytes = 0;
    }
    bytes += normal_forms[i].size();
  }
  // The closing bound lets piece p end where p + 1 begins: 40 short names give 0, 16, 32, 40, so
  // three pieces.
  piece_begins.push_back(normal_forms.size());
  std::vector<StationSuggestions> found(normal_forms.size());
  // Each piece writes only its own range of `found`, which is sized beforehand, so the threads
  // need no lock.
  for_each_index(jobs, piece_begins.size() - 1, [&](std::size_t p) {
    const auto begin = normal_forms.begin() + static_cast<std::ptrdiff_t>(piece_begins[p]);
    const auto end = normal_forms.begin() + static_cast<std::ptrdiff_t>(piece_begins[p + 1]);
    std::vector<StationSuggestions> answers =
        asked.suggest_all(std::vector<std::string>(begin, end));
    std::move(answers.begin(), answers.end(),
              found.begin() + static_cast<std::ptrdiff_t>(piece_begins[p]));
  });
  // `emplace` leaves an existing entry alone, so a repeated or already cached name keeps its first
  // answer.
  for (std::size_t i = 0; i < normal_forms.size(); ++i) {
    shared_->suggestions.emplace(normal_forms[i], std::move(found[i]));
  }
}
