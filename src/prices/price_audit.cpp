#include "prices/price_audit.hpp"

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
