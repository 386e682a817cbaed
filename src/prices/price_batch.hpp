#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "prices/price_audit.hpp"
#include "prices/price_precedence.hpp"
#include "prices/price_table.hpp"

// The prices of one price file as its loader read them, in order, before they reach the table:
// so that files are read side by side and their prices still reach the table one file after
// the other, in load order. Names get ids of the batch's own, in the order they are first
// added, which `apply` turns into the table's ids in that same order. A batch made for a table
// and an audit passes everything straight on to them instead, when there is nothing to read
// side by side.
class PriceBatch {
 public:
  // A batch that records.
  PriceBatch() = default;
  // A batch that passes names and prices straight to `table`, counting stores in `audit`.
  PriceBatch(PriceTable& table, PriceLoaderAudit& audit) : table_(&table), audit_(&audit) {}

  // The batch's id of `name`, adding it when it is new.
  NameId add_name(std::string_view name);
  // The text of a name id that this batch gave out.
  [[nodiscard]] std::string_view name(NameId id) const {
    return table_ != nullptr ? table_->name(id) : *names_[id];
  }

  // Records the offer of `price` from `entry` to `exit` for `vehicle`, of the file `source`
  // and of `year` (ids of this batch).
  void insert(NameId source, NameId entry, NameId exit, VehicleType vehicle, std::uint16_t price,
              std::uint16_t year) {
    // Inline: with one thread, every price of every file passes here on its way to the table.
    if (table_ != nullptr) {
      insert_price(*table_, *audit_, source, entry, exit, vehicle, price, year);
      return;
    }
    record(source, entry, exit, vehicle, price, year);
  }

  // Makes room for `offers` offers, so that recording up to that many moves none of them.
  void reserve(std::size_t offers) { offers_.reserve(offers); }
  // Offers the recorded prices to `table` in the order recorded, as `insert_price` does,
  // counting each store in `audit`. Nothing for a batch that passed its prices on.
  void apply(PriceTable& table, PriceLoaderAudit& audit) const;

 private:
  void record(NameId source, NameId entry, NameId exit, VehicleType vehicle, std::uint16_t price,
              std::uint16_t year);

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  struct Offer {
    NameId entry;
    NameId exit;
    std::uint16_t price;
    VehicleType vehicle;
  };
  // Offers from `first_offer` on, up to the next run, share a source and a year: those of the
  // file, mostly.
  struct Run {
    std::size_t first_offer;
    NameId source;
    std::uint16_t year;
  };

  PriceTable* table_ = nullptr;
  PriceLoaderAudit* audit_ = nullptr;
  std::unordered_map<std::string, NameId, NameHash, std::equal_to<>> ids_;
  std::vector<const std::string*> names_;  // the keys of `ids_`, which never move
  std::vector<Offer> offers_;
  std::vector<Run> runs_;
};
