#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "prices/price_audit.hpp"
#include "prices/price_file_kind.hpp"
#include "prices/price_table.hpp"

// Which price a key keeps, of all those the price files offer for it:
//   1. the one of the latest year;
//   2. between prices of one year, the one of the kind of file loaded last: triangle files over
//      matrix files over flat files;
//   3. between prices of one kind, the one offered last: of the file listed last in its
//      directory and, in one file, of its last line or cell.
// The directories are loaded in the order of `load_order`, and the files of one in the order of
// its listing, so that offering a price (`insert_price`) weighs the years alone: a later offer of
// the same year replaces an earlier one.

// A directory of price files: the flat files, or the matrix or triangle files of one class.
struct PriceDirectory {
  PriceFileKind kind = PriceFileKind::Flat;
  std::optional<VehicleType> vehicle{};  // none for the flat files, which hold both classes
  bool operator==(const PriceDirectory&) const = default;
};

// The price directories in the order in which their prices reach the table. Car comes before
// Motorcycle only for the order of the report: their prices are under different keys.
inline constexpr std::array<PriceDirectory, 5> load_order = {
    PriceDirectory{.kind = PriceFileKind::Flat},
    PriceDirectory{.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Car},
    PriceDirectory{.kind = PriceFileKind::Matrix, .vehicle = VehicleType::Motorcycle},
    PriceDirectory{.kind = PriceFileKind::Triangle, .vehicle = VehicleType::Car},
    PriceDirectory{.kind = PriceFileKind::Triangle, .vehicle = VehicleType::Motorcycle},
};

// Offers a price to the table: it is stored unless the table holds a price of a later year for
// the same key. Each store, replacements included, adds 1 to `audit`'s count for `vehicle`.
void insert_price(PriceTable& table, PriceLoaderAudit& audit, std::string_view source,
                  std::string_view entry, std::string_view exit, VehicleType vehicle,
                  std::uint16_t price, std::uint16_t year);
// The same for names the table has already given ids to.
void insert_price(PriceTable& table, PriceLoaderAudit& audit, NameId source, NameId entry,
                  NameId exit, VehicleType vehicle, std::uint16_t price, std::uint16_t year);
