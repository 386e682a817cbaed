#pragma once

#include <string>
#include <string_view>

#include "prices/price_precedence.hpp"

// Where things are under a price directory: the alias list and the folder of each kind of price
// file ("flat", "matrix/car", "triangle/motorcycle").

// `name` under the directory `directory`: "prices" and "flat" give "prices/flat", and so does
// "prices/" (no slash is doubled).
[[nodiscard]] std::string price_path(std::string_view directory, std::string_view name);

// The folder of the price files of `directory` under `price_directory`: "prices/flat" for the
// flat files, and for the others the kind, a slash and the class's text in lower case
// ("prices/matrix/car").
[[nodiscard]] std::string price_directory_path(std::string_view price_directory,
                                               const PriceDirectory& directory);

// The alias list under `price_directory`: DIR/alias.csv.
[[nodiscard]] std::string alias_list_path(std::string_view price_directory);
