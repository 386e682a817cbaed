/*
 * Builds the paths of the price folders and the alias list as text alone, without looking at the
 * disk; each goes through `price_path`, which settles the separating slash.
 */
#include "prices/price_paths.hpp"

std::string price_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  // An empty directory gets no slash, so the name stays relative instead of moving under the root.
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

std::string price_directory_path(std::string_view price_directory,
                                 const PriceDirectory& directory) {
  switch (directory.kind) {
    case PriceFileKind::Flat:
      return price_path(price_directory, "flat");
    case PriceFileKind::Matrix:
    case PriceFileKind::Triangle:
      break;
  }
  std::string path =
      price_path(price_directory, directory.kind == PriceFileKind::Matrix ? "matrix" : "triangle");
  path += '/';
  // Without a class, Car is taken.
  for (const char c : vehicle_text(directory.vehicle.value_or(VehicleType::Car))) {
    path += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return path;
}

std::string alias_list_path(std::string_view price_directory) {
  return price_path(price_directory, "alias.csv");
}
