#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "io/printable_text.hpp"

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

// A problem met while loading price files that loading stepped over.
struct PriceLoadError {
  std::string file;                          // file name of the price file
  std::string line;                          // the line concerned, or empty
  std::string message;                       // what went wrong
  std::optional<std::size_t> line_number{};  // of the line concerned, counted from 1
  bool operator==(const PriceLoadError&) const = default;
};

// Why a price file cannot be loaded, which ends the run: what is wrong, and on which line.
struct PriceFileError {
  std::optional<std::size_t> line_number{};  // counted from 1, when a line is concerned
  std::string message{};
  bool operator==(const PriceFileError&) const = default;
};

// What the loaders met: the problems in the order recorded, and the prices stored per class.
struct PriceLoaderAudit {
  std::vector<PriceLoadError> errors;
  std::uint32_t cars = 0;
  std::uint32_t motorcycles = 0;

  // Adds `other`'s counts to these and appends copies of its errors after these.
  void merge(const PriceLoaderAudit& other);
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

// Offers a price to the table: it is stored unless the table holds a price of a later year for
// the same key. Each store, replacements included, adds 1 to `audit`'s count for `vehicle`.
void insert_price(PriceTable& table, PriceLoaderAudit& audit, std::string_view source,
                  std::string_view entry, std::string_view exit, VehicleType vehicle,
                  std::uint16_t price, std::uint16_t year);
// The same for names the table has already given ids to.
void insert_price(PriceTable& table, PriceLoaderAudit& audit, NameId source, NameId entry,
                  NameId exit, VehicleType vehicle, std::uint16_t price, std::uint16_t year);

// Reads the price text of a price file ("12,50" or "12.50", in currency units) as hundredths,
// read exactly from the decimal text and rounded to the nearest, halves away from zero ("1.005"
// gives 101). Gives no price when the text is not a number, or is negative, not finite, or
// above 655.35.
[[nodiscard]] std::optional<std::uint16_t> parse_price(std::string_view text);
// The same without turning decimal commas into points: "1,20" gives no price.
[[nodiscard]] std::optional<std::uint16_t> parse_price_with_point(std::string_view text);

// The year of a price file from the first four bytes of its name: a number with an optional
// "+", or 2019 when they are something else. Fatal when the name is shorter than four bytes or
// its fifth byte continues a character begun in the first four.
[[nodiscard]] std::uint16_t price_file_year(std::string_view file_name);
// The same, naming the file by `path` (such as "prices/flat/2023-1,2,3,4.tsv") in the fatal
// diagnostic.
[[nodiscard]] std::uint16_t price_file_year(std::string_view file_name, std::string_view path);
// The same, returning the problem with the name ("the file name is shorter than ...") instead of
// ending the run.
[[nodiscard]] std::variant<std::uint16_t, PriceFileError> read_price_file_year(
    std::string_view file_name);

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

// "Loaded {} cars and {} motorcycles", then "\nErrors:" and one "\n\t{file}:{line}: {message}"
// per error when there are any; no line end after the last part.
template <>
struct fmt::formatter<PriceLoaderAudit> : fmt::formatter<std::string_view> {
  auto format(const PriceLoaderAudit& audit, fmt::format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "Loaded {} cars and {} motorcycles", audit.cars,
                              audit.motorcycles);
    if (!audit.errors.empty()) {
      out = fmt::format_to(out, "\nErrors:");
      for (const PriceLoadError& error : audit.errors) {
        out = fmt::format_to(out, "\n\t{}:{}: {}", printable(error.file), printable(error.line),
                             printable(error.message));
      }
    }
    return out;
  }
};
