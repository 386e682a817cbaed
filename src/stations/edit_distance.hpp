#pragma once

#include <string_view>

// The number of typing mistakes between `a` and `b`: the fewest single-byte insertions,
// deletions, substitutions and swaps of two neighbouring bytes that turn one into the other
// (each part of the text is changed at most once). Counts only up to `limit`: any larger
// number comes back as `limit` + 1, which keeps the work to a band of the width of `limit`.
[[nodiscard]] int edit_distance(std::string_view a, std::string_view b, int limit);
