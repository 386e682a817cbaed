#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "io/line_reader.hpp"
#include "report/report.hpp"
#include "stations/name_normalizer.hpp"

// The alias list of a price directory (DIR/alias.csv): one "name,replacement" a line, the name
// in normal form; the last line for a name wins.

// Reads the alias list under `price_directory` into a normalizer, reporting each line without
// exactly one comma ("Invalid alias line {}"), which it skips. Gives no normalizer, having
// reported why, when the list cannot be opened; a line that cannot be read is fatal.
[[nodiscard]] std::optional<NameNormalizer> load_alias_list(std::string_view price_directory,
                                                            Report& report);

// Reads the alias list at `path` from `lines` as `load_alias_list` reads the file, or returns
// the first line that cannot be read instead of ending the run.
[[nodiscard]] std::variant<NameNormalizer, LineFailure> read_alias_list(LineReader& lines,
                                                                        std::string_view path,
                                                                        Report& report);
