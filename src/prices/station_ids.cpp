/*
 * Remembers, by raw spelling, the id that the batch gives to its normal form.
 */
#include "prices/station_ids.hpp"

NameId StationIds::id(std::string_view raw_name) {
  if (const auto found = ids_.find(raw_name); found != ids_.end()) {
    return found->second;
  }
  const NameId id = batch_.add_name(normalizer_.normalize(raw_name));
  ids_.emplace(raw_name, id);
  return id;
}
