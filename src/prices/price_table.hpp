#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The vehicle classes that prices are kept for; whatever handles both takes Car first.
enum class VehicleType : std::uint8_t { Car = 0, Motorcycle = 1 };

inline constexpr VehicleType vehicle_types[] = {VehicleType::Car, VehicleType::Motorcycle};

// "Car" or "Motorcycle".
[[nodiscard]] std::string_view vehicle_text(VehicleType vehicle);

// What a price is stored under: the normal forms of the entry and exit stations and the vehicle
// class. Keys are equal when both names are equal byte for byte and the classes are equal.
struct PriceKey {
  std::string entry;
  std::string exit;
  VehicleType vehicle = VehicleType::Car;
  bool operator==(const PriceKey&) const = default;
};

// The price of a key and where it came from.
struct PriceEntry {
  std::string source;       // file name of the price file, without directory
  std::uint16_t price = 0;  // hundredths of the currency unit
  std::uint16_t year = 0;   // year of the price file
  bool operator==(const PriceEntry&) const = default;
};

// Index of a station name or of a price file's name inside a `PriceTable`.
using NameId = std::uint32_t;

// The price of a key as the table holds it: `source` names a file through `PriceTable::name`.
struct StoredPrice {
  NameId source = 0;
  std::uint16_t price = 0;
  std::uint16_t year = 0;
};

// Every known price, at most one per `PriceKey`. Station and file names are kept once each and
// keys refer to them by id, so that millions of prices take little memory and a lookup by ids
// hashes no text. The prices from one entry station for one vehicle class are kept together,
// so that a price file, which gives them one after the other, stores them without reaching
// all over memory. The iteration order is unspecified.
class PriceTable {
 public:
  PriceTable() = default;
  // Not copied: the names' texts and the slots live in memory that the table owns.
  PriceTable(const PriceTable&) = delete;
  PriceTable& operator=(const PriceTable&) = delete;
  PriceTable(PriceTable&&) noexcept = default;
  PriceTable& operator=(PriceTable&&) noexcept = default;

  // Number of keys that hold a price.
  [[nodiscard]] std::size_t size() const { return size_; }

  // The id of `name`, adding it when it is new. Ids of names stay valid as the table grows.
  NameId add_name(std::string_view name);
  // The id of `name`, or nothing when the table has never seen it.
  [[nodiscard]] std::optional<NameId> find_name(std::string_view name) const;
  // The text of a name id that this table gave out.
  [[nodiscard]] std::string_view name(NameId id) const { return *names_[id]; }

  // The price stored from `entry` to `exit` for `vehicle`, or null. Valid until the next store.
  [[nodiscard]] const StoredPrice* find(NameId entry, NameId exit, VehicleType vehicle) const;
  // Asks the processor to fetch the slot where the price from `entry` to `exit` would be, so
  // that a run of lookups waits for memory once rather than once each.
  void prefetch(NameId entry, NameId exit, VehicleType vehicle) const;
  // The price stored under `key`, or nothing.
  [[nodiscard]] std::optional<PriceEntry> find(const PriceKey& key) const;

  // Stores `price` under the key, replacing whatever was there.
  void store(NameId entry, NameId exit, VehicleType vehicle, StoredPrice price);

  // Calls `visit(entry, exit, vehicle, price)` for every stored price, in the table's own order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t list = 0; list < by_entry_.size(); ++list) {
      visit_list(list, visit);
    }
  }

  // The same for the prices from `entry` only.
  template <typename Visit>
  void for_each_from(NameId entry, Visit&& visit) const {
    for (const VehicleType vehicle : vehicle_types) {
      if (const std::size_t list = list_index(entry, vehicle); list < by_entry_.size()) {
        visit_list(list, visit);
      }
    }
  }

 private:
  struct ExitSlot {
    NameId exit;
    StoredPrice price;
  };
  // The prices from one entry station for one vehicle class, by exit station: open addressing
  // with linear probing, the number of slots a power of two.
  struct ExitPrices {
    ExitSlot* slots = nullptr;  // in `slot_memory_`
    std::size_t capacity = 0;   // a power of two, or 0
    std::size_t size = 0;
    unsigned shift = 0;  // 32 minus the number of bits of a slot index
  };
  // Where the slot arrays live: large blocks, with huge pages where the system gives them, so
  // that filling millions of slots takes few page faults. A freed array is kept for the next
  // array of its size.
  class SlotMemory {
   public:
    // An array of `count` slots, a power of two, whose content is undefined.
    ExitSlot* take(std::size_t count);
    void give_back(ExitSlot* slots, std::size_t count);

   private:
    struct BlockFree {
      void operator()(std::byte* block) const noexcept;
    };
    std::vector<std::unique_ptr<std::byte, BlockFree>> blocks_;
    std::vector<std::vector<ExitSlot*>> free_;  // by the number of bits of the count
    std::byte* next_ = nullptr;                 // unused rest of the last block
    std::size_t left_ = 0;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };

  static constexpr NameId no_exit = ~NameId{0};
  template <typename Visit>
  void visit_list(std::size_t list, Visit& visit) const {
    const auto entry = static_cast<NameId>(list / 2);
    const auto vehicle = static_cast<VehicleType>(list % 2);
    const ExitPrices& prices = by_entry_[list];
    for (std::size_t k = 0; k < prices.capacity; ++k) {
      const ExitSlot& slot = prices.slots[k];
      if (slot.exit != no_exit) {
        visit(entry, slot.exit, vehicle, slot.price);
      }
    }
  }
  static std::size_t list_index(NameId entry, VehicleType vehicle) {
    return std::size_t{entry} * 2 + static_cast<std::size_t>(vehicle);
  }
  // Where probing for `exit` starts, and where it ends: its slot or the free one.
  static std::size_t home_slot(const ExitPrices& prices, NameId exit);
  static std::size_t slot_index(const ExitPrices& prices, NameId exit);
  void grow(ExitPrices& prices);

  SlotMemory slot_memory_;
  std::vector<ExitPrices> by_entry_;  // by `list_index`
  std::size_t size_ = 0;
  std::unordered_map<std::string, NameId, NameHash, std::equal_to<>> ids_;
  std::vector<const std::string*> names_;  // the keys of `ids_`, which never move
};

// Inline: every price of every price file passes here on its way into the table.
inline std::size_t PriceTable::home_slot(const ExitPrices& prices, NameId exit) {
  // Fibonacci hashing: the exits of one entry station often have neighbouring ids, and this
  // spreads them over the slots.
  return (exit * 0x9E3779B9u) >> prices.shift;
}

inline std::size_t PriceTable::slot_index(const ExitPrices& prices, NameId exit) {
  const std::size_t mask = prices.capacity - 1;
  std::size_t index = home_slot(prices, exit);
  while (prices.slots[index].exit != exit && prices.slots[index].exit != no_exit) {
    index = (index + 1) & mask;
  }
  return index;
}

inline const StoredPrice* PriceTable::find(NameId entry, NameId exit, VehicleType vehicle) const {
  const std::size_t list = list_index(entry, vehicle);
  if (list >= by_entry_.size() || by_entry_[list].capacity == 0) {
    return nullptr;
  }
  const ExitPrices& prices = by_entry_[list];
  const ExitSlot& slot = prices.slots[slot_index(prices, exit)];
  return slot.exit == no_exit ? nullptr : &slot.price;
}

inline void PriceTable::store(NameId entry, NameId exit, VehicleType vehicle, StoredPrice price) {
  const std::size_t list = list_index(entry, vehicle);
  if (list >= by_entry_.size()) {
    by_entry_.resize(std::max(list + 1, by_entry_.size() * 2));
  }
  ExitPrices& prices = by_entry_[list];
  // Keep at most seven eighths of the slots in use: the slots of one entry station are few and
  // near each other in memory, so that a longer probe costs little and the memory saved counts.
  if ((prices.size + 1) * 8 > prices.capacity * 7) {
    grow(prices);
  }
  ExitSlot& slot = prices.slots[slot_index(prices, exit)];
  if (slot.exit == no_exit) {
    slot.exit = exit;
    ++prices.size;
    ++size_;
  }
  slot.price = price;
}

template <>
struct fmt::formatter<VehicleType> : fmt::formatter<std::string_view> {
  auto format(VehicleType vehicle, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(vehicle_text(vehicle), ctx);
  }
};

template <>
struct fmt::formatter<PriceKey> : fmt::formatter<std::string_view> {
  auto format(const PriceKey& key, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{} {}->{}", key.vehicle, key.entry, key.exit);
  }
};
