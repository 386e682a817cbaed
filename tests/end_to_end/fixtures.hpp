#pragma once

// Working directories that more than one end-to-end test runs the program in.

#include <cstddef>
#include <string>

// A price directory "p2" with prices of 2024, a loader error and an invalid triangle price, and a
// toll of stations A, B and C with a previous Car matrix: in 2025 it has obsolete and missing
// prices of both vehicle classes.
void write_obsolete_prices();

// A price directory whose station names are spelt as an operator spells them, GIVORS with a
// Motorcycle price only, and a toll file spelt as a map spells them: an abbreviation with
// accents, a service area, spaces and apostrophes left out, an alias, words in another order,
// a name two stations begin with, and names met again in a later toll.
void write_station_spellings();

// 150 tolls of the stations of `write_station_spellings`, spelt otherwise: hundreds of distinct
// unmatched names, some of them only ICU's transliteration folds (Œ, Ø).
[[nodiscard]] std::string many_unmatched_tolls();

// A price directory whose files overlap: the same keys in several years, in files of every
// kind, so that the load order decides which price is kept, with invalid lines among them.
void write_generated_prices();

// A toll file of `count` tolls along the stations of `write_generated_prices`: most rebuilt,
// some skipped, some with a previous matrix, with a syntax error in the last toll when
// `broken_at_end`.
[[nodiscard]] std::string generated_toll_file(std::size_t count, bool broken_at_end);
