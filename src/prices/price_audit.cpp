/*
 * Words the diagnostic for a price file's problem and adds one audit's counts and errors to
 * another.
 */
#include "prices/price_audit.hpp"

#include <fmt/format.h>

std::string price_file_error_line(std::string_view path, const PriceFileError& error) {
  if (error.line_number) {
    return fmt::format("{}:{}: {}", path, *error.line_number, error.message);
  }
  return fmt::format("{}: {}", path, error.message);
}

void PriceLoaderAudit::merge(const PriceLoaderAudit& other) {
  cars += other.cars;
  motorcycles += other.motorcycles;
  // Copy the count first: `other` may be this audit.
  const std::size_t count = other.errors.size();
  errors.reserve(errors.size() + count);
  // Merging an audit of 2 errors into itself stops after 2 copies, leaving 4.
  for (std::size_t i = 0; i < count; ++i) {
    errors.push_back(other.errors[i]);
  }
}
