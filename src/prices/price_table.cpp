/*
 * Keeps prices in one small hash table per entry station and vehicle class, with names held once
 * and referred to by id. A store that would overfill such a table calls `grow`, which takes a
 * larger slot array from `SlotMemory`, moves the prices over and hands the old array back for
 * reuse. Lookups by text resolve both names to ids first and then probe by id.
 */
#include "prices/price_table.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "io/exit_status.hpp"

std::string_view vehicle_text(VehicleType vehicle) {
  return vehicle == VehicleType::Motorcycle ? "Motorcycle" : "Car";
}

std::size_t PriceTable::NameHash::operator()(std::string_view text) const noexcept {
  // FNV-1a: short station names, few distinct ones; good enough and fast.
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ULL;
  }
  return static_cast<std::size_t>(hash);
}

NameId PriceTable::add_name(std::string_view name) {
  if (const auto found = ids_.find(name); found != ids_.end()) {
    return found->second;
  }
  // The limit also keeps ids clear of `no_exit`, which marks a free slot.
  if (names_.size() >= (std::size_t{1} << 31)) {
    fatal("too many distinct station names in the price files");
  }
  const auto id = static_cast<NameId>(names_.size());
  const auto [inserted, is_new] = ids_.emplace(std::string(name), id);
  // Pointing at the key is sound because an `unordered_map` does not move its elements when it
  // rehashes.
  names_.push_back(&inserted->first);
  return id;
}

std::optional<NameId> PriceTable::find_name(std::string_view name) const {
  if (const auto found = ids_.find(name); found != ids_.end()) {
    return found->second;
  }
  return std::nullopt;
}

PriceTable::ExitSlot* PriceTable::SlotMemory::take(std::size_t count) {
  // For a power of two this is its exponent: 32 slots give class 5.
  const auto size_class = static_cast<std::size_t>(std::countr_zero(count));
  if (size_class < free_.size() && !free_[size_class].empty()) {
    ExitSlot* slots = free_[size_class].back();
    free_[size_class].pop_back();
    return slots;
  }
  const std::size_t bytes = count * sizeof(ExitSlot);
  // Whatever is left of the previous block is not used again once a new one starts.
  if (bytes > left_) {
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    constexpr std::size_t block_bytes = std::size_t{16} << 20;
    // `aligned_alloc` is given a whole multiple of its alignment; requests above 16 MiB get a
    // block of their own size, rounded up to 2 MiB.
    const std::size_t size = std::max(block_bytes, (bytes + huge_page - 1) / huge_page * huge_page);
    auto* block = static_cast<std::byte*>(std::aligned_alloc(huge_page, size));
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    // Only a hint: without huge pages the block works the same, with more page faults.
    ::madvise(block, size, MADV_HUGEPAGE);
    blocks_.emplace_back(block);
    next_ = block;
    left_ = size;
  }
  auto* slots = reinterpret_cast<ExitSlot*>(next_);
  next_ += bytes;
  left_ -= bytes;
  return slots;
}

void PriceTable::SlotMemory::give_back(ExitSlot* slots, std::size_t count) {
  const auto size_class = static_cast<std::size_t>(std::countr_zero(count));
  if (size_class >= free_.size()) {
    free_.resize(size_class + 1);
  }
  free_[size_class].push_back(slots);
}

void PriceTable::SlotMemory::BlockFree::operator()(std::byte* block) const noexcept {
  std::free(block);
}

void PriceTable::grow(ExitPrices& prices) {
  ExitSlot* const old = prices.slots;
  const std::size_t old_capacity = prices.capacity;
  // `store` grows before seven eighths are exceeded: 32 slots hold 28 exits, and the next store
  // doubles them to 64. A free slot thus remains, which ends every probe.
  prices.capacity = old_capacity == 0 ? 32 : old_capacity * 2;
  prices.slots = slot_memory_.take(prices.capacity);
  std::uninitialized_fill_n(prices.slots, prices.capacity, ExitSlot{no_exit, {}});
  // With 32 slots the shift is 27, leaving the top five bits of the 32-bit hash as index.
  prices.shift = 32 - static_cast<unsigned>(std::countr_zero(prices.capacity));
  // Each exit is placed anew, since its home slot depends on the shift.
  for (std::size_t k = 0; k < old_capacity; ++k) {
    if (old[k].exit != no_exit) {
      prices.slots[slot_index(prices, old[k].exit)] = old[k];
    }
  }
  if (old != nullptr) {
    slot_memory_.give_back(old, old_capacity);
  }
}

void PriceTable::prefetch(NameId entry, NameId exit, VehicleType vehicle) const {
  const std::size_t list = list_index(entry, vehicle);
  if (list < by_entry_.size() && by_entry_[list].capacity != 0) {
    const ExitPrices& prices = by_entry_[list];
    __builtin_prefetch(&prices.slots[home_slot(prices, exit)]);
  }
}

std::optional<PriceEntry> PriceTable::find(const PriceKey& key) const {
  const auto entry = find_name(key.entry);
  // Unknown names are not added here, so asking leaves the table unchanged.
  const auto exit = find_name(key.exit);
  if (!entry || !exit) {
    return std::nullopt;
  }
  const StoredPrice* stored = find(*entry, *exit, key.vehicle);
  if (stored == nullptr) {
    return std::nullopt;
  }
  return PriceEntry{
      .source = std::string(name(stored->source)), .price = stored->price, .year = stored->year};
}
