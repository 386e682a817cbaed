/*
 * Holds one file's names and offers under ids of its own until `apply` translates them and offers
 * the prices to the table. When made for a table, it records nothing here, so `apply` finds its
 * lists empty.
 */
#include "prices/price_batch.hpp"

NameId PriceBatch::add_name(std::string_view name) {
  if (table_ != nullptr) {
    return table_->add_name(name);
  }
  if (const auto found = ids_.find(name); found != ids_.end()) {
    return found->second;
  }
  // Ids are positions in `names_`, counted from 0 without gaps, which lets `apply` translate them
  // by plain indexing.
  const auto id = static_cast<NameId>(names_.size());
  const auto added = ids_.emplace(std::string(name), id).first;
  names_.push_back(&added->first);
  return id;
}

void PriceBatch::record(NameId source, NameId entry, NameId exit, VehicleType vehicle,
                        std::uint16_t price, std::uint16_t year) {
  // Checked before the offer is added, so `first_offer` is the index that offer will get.
  if (runs_.empty() || runs_.back().source != source || runs_.back().year != year) {
    runs_.push_back(Run{.first_offer = offers_.size(), .source = source, .year = year});
  }
  offers_.push_back(Offer{.entry = entry, .exit = exit, .price = price, .vehicle = vehicle});
}

void PriceBatch::apply(PriceTable& table, PriceLoaderAudit& audit) const {
  // In the order the names were first added: the table gives out the same ids as when the
  // loader adds them itself.
  std::vector<NameId> table_ids;
  table_ids.reserve(names_.size());
  for (const std::string* name : names_) {
    table_ids.push_back(table.add_name(*name));
  }
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    // With 5 offers and runs starting at 0 and 3, the runs cover offers 0 to 2 and 3 to 4.
    const std::size_t end = r + 1 < runs_.size() ? runs_[r + 1].first_offer : offers_.size();
    const NameId source = table_ids[run.source];
    for (std::size_t i = run.first_offer; i < end; ++i) {
      const Offer& offer = offers_[i];
      insert_price(table, audit, source, table_ids[offer.entry], table_ids[offer.exit],
                   offer.vehicle, offer.price, run.year);
    }
  }
}
