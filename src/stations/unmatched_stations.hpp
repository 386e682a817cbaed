#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "job_count.hpp"
#include "price_grid/price_table.hpp"
#include "report/findings.hpp"
#include "stations/station_matcher.hpp"
#include "toll_file/toll_file.hpp"

// Finds, toll by toll in file order, the stations whose normal form is neither the entry nor
// the exit station of any stored price (of either vehicle class), with the known station names
// to suggest for each. A station with some of its prices but not all is not unmatched.
//
// The station matcher over the priced stations is built when the first unmatched station is
// found, and each distinct normal form is asked about once, by `find` or ahead of it, on several
// threads, by `prepare`. A finder serves one run, on one thread.
class UnmatchedStationFinder {
 public:
  // Knows the stations of the prices stored in `prices`, which must outlive the finder.
  explicit UnmatchedStationFinder(const PriceTable& prices);
  UnmatchedStationFinder(UnmatchedStationFinder&&) noexcept;
  ~UnmatchedStationFinder();

  // Whether `id`, a name of the price table or none, is the entry or exit station of a stored
  // price.
  [[nodiscard]] bool is_priced(std::optional<NameId> id) const {
    return id && *id < priced_.size() && priced_[*id];
  }

  // The unmatched stations among `sections`, whose normal forms are `names` and whose ids in
  // the price table are `ids` (section by section): one for each distinct section id, in
  // section order, `first_appearance` set where its normal form was found for the first time
  // by this finder.
  [[nodiscard]] std::vector<UnmatchedStation> find(const std::vector<Section>& sections,
                                                   const std::vector<std::string>& names,
                                                   const std::vector<std::optional<NameId>>& ids);

  // Finds the suggestions for each of `normal_forms`, unmatched stations, on the threads of
  // `jobs`, so that `find` has them at hand.
  void prepare(const std::vector<std::string>& normal_forms, JobCount jobs);

  // The number of distinct unmatched normal forms found so far.
  [[nodiscard]] std::size_t distinct_count() const { return found_.size(); }

 private:
  const StationMatcher& matcher();

  const StationSuggestions& suggestions_for(const std::string& normal_form);

  const PriceTable& prices_;
  std::vector<bool> priced_;  // by name id
  std::optional<StationMatcher> matcher_;
  StationMatcher::Scratch scratch_;                                  // of `find`'s queries
  std::unordered_map<std::string, StationSuggestions> suggestions_;  // by normal form
  std::unordered_set<std::string> found_;                            // by `find`
};
