#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "parallel/job_count.hpp"
#include "prices/price_table.hpp"
#include "report/findings.hpp"
#include "stations/station_matcher.hpp"
#include "toll_file/toll_file.hpp"

// Finds, toll by toll, the stations whose normal form is neither the entry nor the exit station
// of any stored price (of either vehicle class), with the known station names to suggest for
// each. A station with some of its prices but not all is not unmatched.
//
// The station matcher over the priced stations is built when the first unmatched station is
// found, and each distinct normal form is asked about once, by `find` or ahead of it by
// `prepare` (or by each of the threads that meet it at once). `find` may run for several tolls
// side by side, on any threads; `mark_first_appearances` then takes their findings in file
// order, one toll at a time. A finder serves one run.
class UnmatchedStationFinder {
 public:
  // Knows the stations of the prices stored in `prices`, which must outlive the finder.
  explicit UnmatchedStationFinder(const PriceTable& prices);
  ~UnmatchedStationFinder();

  // Whether `id`, a name of the price table or none, is the entry or exit station of a stored
  // price.
  [[nodiscard]] bool is_priced(std::optional<NameId> id) const {
    return id && *id < priced_.size() && priced_[*id];
  }

  // The unmatched stations among `sections`, whose normal forms are `names` and whose ids in
  // the price table are `ids` (section by section): one for each distinct section id, in
  // section order, `first_appearance` not set.
  [[nodiscard]] std::vector<UnmatchedStation> find(const std::vector<Section>& sections,
                                                   const std::vector<std::string>& names,
                                                   const std::vector<std::optional<NameId>>& ids);

  // Sets `first_appearance` on those of `stations`, what `find` gave for one toll, whose normal
  // form no earlier station handed here had; the tolls come in file order.
  void mark_first_appearances(std::vector<UnmatchedStation>& stations);

  // Finds the suggestions for each of `normal_forms`, unmatched stations, on the threads of
  // `jobs`, so that `find` has them at hand.
  void prepare(const std::vector<std::string>& normal_forms, JobCount jobs);

  // The number of distinct unmatched normal forms marked so far.
  [[nodiscard]] std::size_t distinct_count() const { return found_.size(); }

 private:
  const StationMatcher& matcher();

  const StationSuggestions& suggestions_for(const std::string& normal_form);

  // What the threads of `find` share: each one's scratch space, and the suggestions found.
  struct Shared;

  const PriceTable& prices_;
  std::vector<bool> priced_;  // by name id
  std::once_flag matcher_built_;
  std::optional<StationMatcher> matcher_;
  std::unique_ptr<Shared> shared_;
  std::unordered_set<std::string> found_;  // by `mark_first_appearances`
};
