#pragma once

#include <cstdint>

// The three shapes of price file: one line per pair of stations (flat), a table of entry rows
// and exit columns (matrix), a half table of the prices between rows (triangle).
enum class PriceFileKind : std::uint8_t { Flat, Matrix, Triangle };
