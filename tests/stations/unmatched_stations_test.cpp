/*
 * Checks that UnmatchedStationFinder gives the same results however its work is divided: toll
 * after toll, on several threads at once, or with suggestions prepared beforehand. toll_stations
 * turns plain names into the inputs that find takes, using the ids from a price table. find may
 * run for many tolls side by side, while mark_first_appearances has to follow in file order, since
 * it depends on which names the finder has already marked.
 */
#include "stations/unmatched_stations.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <string>
#include <vector>

#include "prices/price_precedence.hpp"

namespace {

// A toll's sections with their normal forms and ids in `prices`.
struct TollStations {
  // The three vectors run in parallel: index i in each stands for the same station.
  std::vector<Section> sections;
  std::vector<std::string> names;
  std::vector<std::optional<NameId>> ids;
};

// An id is empty when the table does not hold the name. The section id is derived from the name,
// so a name given twice yields the same section twice.
TollStations toll_stations(const PriceTable& prices, const std::vector<std::string>& names) {
  TollStations toll;
  for (const std::string& name : names) {
    Section section;
    section.section_id = name + " (section)";
    toll.sections.push_back(section);
    toll.names.push_back(name);
    toll.ids.push_back(prices.find_name(name));
  }
  return toll;
}

// What `finder` gives for `tolls`, each toll found and then marked in file order.
std::vector<std::vector<UnmatchedStation>> find_in_order(UnmatchedStationFinder& finder,
                                                         const std::vector<TollStations>& tolls) {
  std::vector<std::vector<UnmatchedStation>> found;
  for (const TollStations& toll : tolls) {
    found.push_back(finder.find(toll.sections, toll.names, toll.ids));
    finder.mark_first_appearances(found.back());
  }
  return found;
}

}  // namespace

// Stands in the global namespace so that the comparison of whole vectors finds it by
// argument-dependent lookup; from inside the unnamed namespace above it would not be found.
bool operator==(const UnmatchedStation& a, const UnmatchedStation& b) {
  return a.section_id == b.section_id && a.normal_form == b.normal_form &&
         a.suggestions == b.suggestions && a.best_is_clear == b.best_is_clear &&
         a.first_appearance == b.first_appearance;
}

TEST(UnmatchedStationFinderTest, FindsSideBySideWhatItFindsTollAfterToll) {
  PriceTable prices;
  PriceLoaderAudit audit;
  insert_price(prices, audit, "2026.tsv", "METZ", "NANCY", VehicleType::Car, 250, 2026);
  insert_price(prices, audit, "2026.tsv", "SAINT AVOLD", "BOULAY", VehicleType::Motorcycle, 120,
               2026);
  prices.add_name("THIONVILLE");  // a name without any price is unmatched
  // Many tolls that share unmatched names, so that threads meet the same names at once.
  const std::vector<std::string> misspelt = {"NANCI", "SAINT AVOL", "BOULAI", "THIONVILLE",
                                             "AIRE DE LORRAINE"};
  std::vector<TollStations> tolls;
  // Toll i takes misspelt names i % 5 and (i / 3) % 5. Toll 0 gets NANCI twice, toll 1 gets SAINT
  // AVOL and NANCI, and the checks on expected[0] and expected[1] below rest on this. METZ and
  // NANCY have prices and so never appear as unmatched.
  for (std::size_t i = 0; i < 400; ++i) {
    tolls.push_back(toll_stations(prices, {"METZ", misspelt[i % misspelt.size()], "NANCY",
                                           misspelt[(i / 3) % misspelt.size()]}));
  }

  UnmatchedStationFinder in_order(prices);
  const std::vector<std::vector<UnmatchedStation>> expected = find_in_order(in_order, tolls);
  EXPECT_EQ(in_order.distinct_count(), misspelt.size());
  ASSERT_EQ(expected[0].size(), 1);  // the same section twice is one station
  EXPECT_EQ(expected[0][0].normal_form, "NANCI");
  EXPECT_EQ(expected[0][0].suggestions, std::vector<std::string>{"NANCY"});
  EXPECT_TRUE(expected[0][0].first_appearance);
  ASSERT_EQ(expected[1].size(), 2);
  EXPECT_EQ(expected[1][0].normal_form, "SAINT AVOL");
  EXPECT_TRUE(expected[1][0].first_appearance);
  EXPECT_EQ(expected[1][1].normal_form, "NANCI");
  // NANCI was already marked in toll 0, so here it is no longer a first appearance.
  EXPECT_FALSE(expected[1][1].first_appearance);

  UnmatchedStationFinder side_by_side(prices);
  // Sized before the parallel loop, so that each iteration writes to its own element and the
  // vector never reallocates while threads use it.
  std::vector<std::vector<UnmatchedStation>> found(tolls.size());
  tbb::parallel_for(std::size_t{0}, tolls.size(), [&](std::size_t i) {
    found[i] = side_by_side.find(tolls[i].sections, tolls[i].names, tolls[i].ids);
  });
  // Marking waits until the loop has ended and then goes in file order. Done inside the loop, the
  // first appearance would fall to whichever thread came first.
  for (std::vector<UnmatchedStation>& toll : found) {
    side_by_side.mark_first_appearances(toll);
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(side_by_side.distinct_count(), misspelt.size());
}

// The suggestions found beforehand, in pieces of a few names or of a few long ones, are those
// found name by name.
TEST(UnmatchedStationFinderTest, PreparesTheSuggestionsOfEveryNameInPieces) {
  PriceTable prices;
  PriceLoaderAudit audit;
  const std::string long_name = "SAINT " + std::string(1500, 'Q') + " NORD";
  insert_price(prices, audit, "2026.tsv", "METZ", "NANCY", VehicleType::Car, 250, 2026);
  insert_price(prices, audit, "2026.tsv", long_name, "THIONVILLE", VehicleType::Car, 250, 2026);
  // Each one typing mistake away from a known name.
  const std::string added = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> unmatched;
  // Of the 36 names, those at 3, 10, 17, 24 and 31 are long, over 1,500 letters, and the rest are
  // NANCY with one character added. This mixes long and short names in what prepare has to divide
  // up. The added characters all differ, so no two names are equal and find must return 36
  // stations.
  for (std::size_t i = 0; i < added.size(); ++i) {
    unmatched.push_back(i % 7 == 3 ? "SAINT " + std::string(1500, 'Q') + " NORD" + added[i]
                                   : "NANCY" + std::string(1, added[i]));
  }
  UnmatchedStationFinder name_by_name(prices);
  const TollStations toll = toll_stations(prices, unmatched);
  const std::vector<UnmatchedStation> expected =
      name_by_name.find(toll.sections, toll.names, toll.ids);
  // A separate finder, so nothing that name_by_name has already worked out can reach it. Neither
  // finder marks first appearances, so that field cannot make the results differ.
  UnmatchedStationFinder prepared(prices);
  prepared.prepare(unmatched, JobCount{.threads = 4});
  EXPECT_EQ(prepared.find(toll.sections, toll.names, toll.ids), expected);
  ASSERT_EQ(expected.size(), unmatched.size());
  EXPECT_EQ(expected[3].suggestions, std::vector<std::string>{long_name});
  EXPECT_EQ(expected[4].suggestions, std::vector<std::string>{"NANCY"});
}
