#include "price_grid/price_table.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "io/exit_status.hpp"

namespace {

constexpr std::uint16_t default_year = 2019;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of `text`, taken off it.
std::string_view take_digits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && is_digit(text[count])) {
    ++count;
  }
  const std::string_view digits = text.substr(0, count);
  text.remove_prefix(count);
  return digits;
}

// Reads `text` in the general price syntax as whole hundredths, exactly, with halves rounded
// away from zero ("1.005" gives 101): an optional sign, digits with an optional "." and fraction,
// at least one digit in all, then an optional exponent. Nothing when it is no such number
// (infinity and NaN included), or is below zero, or rounds to more than 655.35.
std::optional<std::uint16_t> read_decimal_hundredths(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::string_view integer = take_digits(text);
  std::string_view fraction;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    fraction = take_digits(text);
  }
  if (integer.empty() && fraction.empty()) {
    return std::nullopt;
  }
  long long exponent = 0;
  if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
    text.remove_prefix(1);
    bool negative_exponent = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative_exponent = text.front() == '-';
      text.remove_prefix(1);
    }
    const std::string_view digits = take_digits(text);
    if (digits.empty()) {
      return std::nullopt;
    }
    // Past a billion, the value is zero or far too large whatever the digits.
    for (const char c : digits) {
      if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (c - '0');
      }
    }
    if (negative_exponent) {
      exponent = -exponent;
    }
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  // The digits of integer and fraction as one run; digit i stands for 10 to the power
  // `integer.size() + 1 - i + exponent` hundredths.
  const auto digit = [&](long long i) {
    const auto index = static_cast<std::size_t>(i);
    return index < integer.size() ? integer[index] - '0' : fraction[index - integer.size()] - '0';
  };
  const auto count = static_cast<long long>(integer.size() + fraction.size());
  long long first = 0;
  while (first < count && digit(first) == 0) {
    ++first;
  }
  if (first == count) {
    return 0;  // zero, whatever its sign
  }
  if (negative) {
    return std::nullopt;
  }
  const long long units_place = static_cast<long long>(integer.size()) + 1 + exponent;
  // A first significant digit worth 10^5 hundredths or more is above 655.35.
  if (units_place - first >= 5) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (long long i = first; i <= units_place; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(i < count ? digit(i) : 0);
  }
  // The digit worth a tenth of a hundredth decides the rounding; those after it cannot.
  const long long rounding_place = units_place + 1;
  if (rounding_place >= first && rounding_place < count && digit(rounding_place) >= 5) {
    ++value;
  }
  if (value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Whether a decimal comma counts as a decimal point.
enum class DecimalComma { Point, NotANumber };

// Prices as they are nearly always written, digits with an optional "+" and at most two
// decimals ("12,50", "7.2", "3"), read exactly and without floating point. Sets `price` and
// returns true for such a text; returns false for any other, which the general rule reads.
bool read_plain_price(std::string_view text, DecimalComma comma,
                      std::optional<std::uint16_t>& price) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') {
    ++i;
  }
  std::uint32_t value = 0;
  const std::size_t integer_start = i;
  // Seven digits cannot overflow below; more take the general path.
  while (i < text.size() && is_digit(text[i]) && i - integer_start < 7) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  if (i == integer_start) {
    return false;
  }
  std::uint32_t decimals = 0;
  if (i < text.size() && (text[i] == '.' || (text[i] == ',' && comma == DecimalComma::Point))) {
    ++i;
    while (i < text.size() && is_digit(text[i]) && decimals < 2) {
      value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++decimals;
      ++i;
    }
  }
  if (i != text.size()) {
    return false;
  }
  for (; decimals < 2; ++decimals) {
    value *= 10;
  }
  // Exact hundredths: rounding has nothing to do, and the limit is the same.
  price = value > 65535 ? std::nullopt : std::optional<std::uint16_t>(value);
  return true;
}

// Why the first four bytes of `file_name` cannot be taken as its year, or nothing.
std::optional<std::string_view> file_year_problem(std::string_view file_name) {
  if (file_name.size() < 4) {
    return "is shorter than four bytes, it cannot carry a year";
  }
  if (file_name.size() > 4 && (static_cast<unsigned char>(file_name[4]) & 0xC0) == 0x80) {
    return "has a character across its fourth and fifth bytes";
  }
  return std::nullopt;
}

// The year in the first four bytes of `file_name`, which `file_year_problem` accepted.
std::uint16_t file_year(std::string_view file_name) {
  std::string_view year_text = file_name.substr(0, 4);
  if (year_text.front() == '+') {
    year_text.remove_prefix(1);
  }
  std::uint16_t year = 0;
  for (const char c : year_text) {
    if (!is_digit(c)) {
      return default_year;
    }
    year = static_cast<std::uint16_t>(year * 10 + (c - '0'));
  }
  return year;
}

}  // namespace

std::string_view vehicle_text(VehicleType vehicle) {
  return vehicle == VehicleType::Motorcycle ? "Motorcycle" : "Car";
}

void PriceLoaderAudit::merge(const PriceLoaderAudit& other) {
  cars += other.cars;
  motorcycles += other.motorcycles;
  // Copy the count first: `other` may be this audit.
  const std::size_t count = other.errors.size();
  errors.reserve(errors.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    errors.push_back(other.errors[i]);
  }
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
  if (names_.size() >= (std::size_t{1} << 31)) {
    fatal("too many distinct station names in the price files");
  }
  const auto id = static_cast<NameId>(names_.size());
  const auto [inserted, is_new] = ids_.emplace(std::string(name), id);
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
  const auto size_class = static_cast<std::size_t>(std::countr_zero(count));
  if (size_class < free_.size() && !free_[size_class].empty()) {
    ExitSlot* slots = free_[size_class].back();
    free_[size_class].pop_back();
    return slots;
  }
  const std::size_t bytes = count * sizeof(ExitSlot);
  if (bytes > left_) {
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    constexpr std::size_t block_bytes = std::size_t{16} << 20;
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

std::size_t PriceTable::home_slot(const ExitPrices& prices, NameId exit) {
  // Fibonacci hashing: the exits of one entry station often have neighbouring ids, and this
  // spreads them over the slots.
  return (exit * 0x9E3779B9u) >> prices.shift;
}

std::size_t PriceTable::slot_index(const ExitPrices& prices, NameId exit) {
  const std::size_t mask = prices.capacity - 1;
  std::size_t index = home_slot(prices, exit);
  while (prices.slots[index].exit != exit && prices.slots[index].exit != no_exit) {
    index = (index + 1) & mask;
  }
  return index;
}

void PriceTable::grow(ExitPrices& prices) {
  ExitSlot* const old = prices.slots;
  const std::size_t old_capacity = prices.capacity;
  prices.capacity = old_capacity == 0 ? 32 : old_capacity * 2;
  prices.slots = slot_memory_.take(prices.capacity);
  std::uninitialized_fill_n(prices.slots, prices.capacity, ExitSlot{no_exit, {}});
  prices.shift = 32 - static_cast<unsigned>(std::countr_zero(prices.capacity));
  for (std::size_t k = 0; k < old_capacity; ++k) {
    if (old[k].exit != no_exit) {
      prices.slots[slot_index(prices, old[k].exit)] = old[k];
    }
  }
  if (old != nullptr) {
    slot_memory_.give_back(old, old_capacity);
  }
}

const StoredPrice* PriceTable::find(NameId entry, NameId exit, VehicleType vehicle) const {
  const std::size_t list = list_index(entry, vehicle);
  if (list >= by_entry_.size() || by_entry_[list].capacity == 0) {
    return nullptr;
  }
  const ExitPrices& prices = by_entry_[list];
  const ExitSlot& slot = prices.slots[slot_index(prices, exit)];
  return slot.exit == no_exit ? nullptr : &slot.price;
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

void PriceTable::store(NameId entry, NameId exit, VehicleType vehicle, StoredPrice price) {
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

void insert_price(PriceTable& table, PriceLoaderAudit& audit, NameId source, NameId entry,
                  NameId exit, VehicleType vehicle, std::uint16_t price, std::uint16_t year) {
  if (const StoredPrice* stored = table.find(entry, exit, vehicle);
      stored != nullptr && stored->year > year) {
    return;
  }
  if (vehicle == VehicleType::Motorcycle) {
    ++audit.motorcycles;
  } else {
    ++audit.cars;
  }
  table.store(entry, exit, vehicle, StoredPrice{.source = source, .price = price, .year = year});
}

void insert_price(PriceTable& table, PriceLoaderAudit& audit, std::string_view source,
                  std::string_view entry, std::string_view exit, VehicleType vehicle,
                  std::uint16_t price, std::uint16_t year) {
  const NameId source_id = table.add_name(source);
  const NameId entry_id = table.add_name(entry);
  const NameId exit_id = table.add_name(exit);
  insert_price(table, audit, source_id, entry_id, exit_id, vehicle, price, year);
}

std::optional<std::uint16_t> parse_price(std::string_view text) {
  if (std::optional<std::uint16_t> price; read_plain_price(text, DecimalComma::Point, price)) {
    return price;
  }
  std::string with_points(text);
  for (char& c : with_points) {
    if (c == ',') {
      c = '.';
    }
  }
  return read_decimal_hundredths(with_points);
}

std::optional<std::uint16_t> parse_price_with_point(std::string_view text) {
  if (std::optional<std::uint16_t> price; read_plain_price(text, DecimalComma::NotANumber, price)) {
    return price;
  }
  return read_decimal_hundredths(text);
}

std::uint16_t price_file_year(std::string_view file_name) {
  if (const std::optional<std::string_view> problem = file_year_problem(file_name)) {
    fatal("price file name \"{}\" {}", file_name, *problem);
  }
  return file_year(file_name);
}

std::uint16_t price_file_year(std::string_view file_name, std::string_view path) {
  const auto year = read_price_file_year(file_name);
  if (const auto* error = std::get_if<PriceFileError>(&year)) {
    fatal("{}: {}", path, error->message);
  }
  return std::get<std::uint16_t>(year);
}

std::variant<std::uint16_t, PriceFileError> read_price_file_year(std::string_view file_name) {
  if (const std::optional<std::string_view> problem = file_year_problem(file_name)) {
    return PriceFileError{.message = "the file name " + std::string(*problem)};
  }
  return file_year(file_name);
}
