#include "stations/unmatched_stations.hpp"

#include <algorithm>
#include <utility>

UnmatchedStationFinder::UnmatchedStationFinder(const PriceTable& prices) : prices_(prices) {
  prices.for_each([&](NameId entry, NameId exit, VehicleType, const StoredPrice&) {
    const NameId larger = std::max(entry, exit);
    if (larger >= priced_.size()) {
      priced_.resize(larger + 1, false);
    }
    priced_[entry] = true;
    priced_[exit] = true;
  });
}

UnmatchedStationFinder::UnmatchedStationFinder(UnmatchedStationFinder&&) noexcept = default;
UnmatchedStationFinder::~UnmatchedStationFinder() = default;

std::vector<UnmatchedStation> UnmatchedStationFinder::find(
    const std::vector<Section>& sections, const std::vector<std::string>& names,
    const std::vector<std::optional<NameId>>& ids) {
  std::vector<UnmatchedStation> unmatched;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (is_priced(ids[i])) {
      continue;
    }
    const std::string& section_id = sections[i].section_id;
    bool repeated = false;
    for (const UnmatchedStation& earlier : unmatched) {
      repeated = repeated || earlier.section_id == section_id;
    }
    if (repeated) {
      continue;
    }
    const bool first_appearance = !suggestions_.contains(names[i]);
    const StationSuggestions& suggestions = suggestions_for(names[i]);
    unmatched.push_back(UnmatchedStation{.section_id = section_id,
                                         .normal_form = names[i],
                                         .suggestions = suggestions.names,
                                         .best_is_clear = suggestions.best_is_clear,
                                         .first_appearance = first_appearance});
  }
  return unmatched;
}

const StationSuggestions& UnmatchedStationFinder::suggestions_for(const std::string& normal_form) {
  if (const auto found = suggestions_.find(normal_form); found != suggestions_.end()) {
    return found->second;
  }
  if (!matcher_) {
    std::vector<std::string> known;
    for (NameId id = 0; id < priced_.size(); ++id) {
      if (priced_[id]) {
        known.emplace_back(prices_.name(id));
      }
    }
    matcher_.emplace(known);
  }
  return suggestions_.emplace(normal_form, matcher_->suggest(normal_form)).first->second;
}
