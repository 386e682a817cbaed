/*
 * Matches the stations of every toll against the price table and reports the findings toll by
 * toll. Spellings are first reduced to indices, so that normalizing and looking up a name happen
 * once per distinct spelling and can run in parallel. The finder is then prepared with the
 * distinct unpriced names, and a last serial pass rebuilds each toll's station list from the
 * indices.
 */
#include "commands/check_stations.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "matrices/toll_matrices.hpp"
#include "parallel/index_loop.hpp"
#include "stations/unmatched_stations.hpp"

CommandResult run_check_stations(const CommandContext& context) {
  Report& report = context.report;
  const PriceTable& prices = context.prices.table;
  CommandResult result;
  const std::optional<TollFile> toll_file = take_toll_file(context, result);
  if (!toll_file) {
    return result;
  }
  const std::vector<Toll>& tolls = toll_file->tolls;
  RunTotals& totals = result.totals;
  totals.tolls = tolls.size();
  // A map spells a station the same way in many tolls: each distinct spelling is brought to its
  // normal form once, then the suggestions for each distinct unmatched station are found, each
  // step on all the threads; the tolls are then handed on in file order.
  std::unordered_map<std::string_view, std::uint32_t> spelling_index;
  // The views borrow the text of the section ids, so the toll file must stay unchanged while they
  // are in use.
  std::vector<std::string_view> spellings;
  std::vector<std::vector<std::uint32_t>> toll_spellings(tolls.size());
  for (std::size_t t = 0; t < tolls.size(); ++t) {
    for (const Section& section : tolls[t].sections) {
      // The size before the push is the new spelling's index: sections A, B, A give the indices 0,
      // 1, 0 and two spellings.
      const auto [found, added] = spelling_index.try_emplace(
          section.section_id, static_cast<std::uint32_t>(spellings.size()));
      if (added) {
        spellings.push_back(section.section_id);
      }
      toll_spellings[t].push_back(found->second);
    }
  }
  TollStations normal_forms;
  normal_forms.names.resize(spellings.size());
  normal_forms.ids.resize(spellings.size());
  // Both vectors have their full size beforehand and each call writes only its own element, so the
  // threads need no lock.
  for_each_index(context.jobs, spellings.size(), [&](std::size_t d) {
    normal_forms.names[d] = context.prices.normalizer.normalize(spellings[d]);
    normal_forms.ids[d] = prices.find_name(normal_forms.names[d]);
  });
  UnmatchedStationFinder finder(prices);
  std::vector<std::string> unmatched;
  std::vector<bool> spelling_seen(spellings.size(), false);
  std::unordered_set<std::string_view> seen;
  for (const std::vector<std::uint32_t>& toll : toll_spellings) {
    for (const std::uint32_t d : toll) {
      // Different spellings can share a normal form, so a new spelling is added only if its normal
      // form is new too.
      if (!spelling_seen[d] && !finder.is_priced(normal_forms.ids[d]) &&
          seen.insert(normal_forms.names[d]).second) {
        unmatched.push_back(normal_forms.names[d]);
      }
      spelling_seen[d] = true;
    }
  }
  finder.prepare(unmatched, context.jobs);

  TollFindings outcome;
  TollStations stations;
  for (std::size_t t = 0; t < tolls.size(); ++t) {
    stations.names.clear();
    stations.ids.clear();
    for (const std::uint32_t d : toll_spellings[t]) {
      stations.names.push_back(normal_forms.names[d]);
      stations.ids.push_back(normal_forms.ids[d]);
    }
    outcome.toll_id = tolls[t].toll_id;
    outcome.rules = tolls[t].rules.size();
    outcome.unmatched = finder.find(tolls[t].sections, stations.names, stations.ids);
    // Marking depends on the order of the tolls, which is why this loop stays serial.
    finder.mark_first_appearances(outcome.unmatched);
    outcome.stations = stations.names;
    report.toll_checked(outcome);
    totals.tolls_with_unmatched += outcome.unmatched.empty() ? 0U : 1U;
  }
  totals.unmatched_stations = finder.distinct_count();
  result.counts.unmatched = totals.unmatched_stations;
  return result;
}
