#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "prices/file_names.hpp"
#include "prices/price_precedence.hpp"
#include "report/findings.hpp"

// A price file to load, as it is announced, with the columns its name gives (flat files only).
struct PlannedFile {
  PriceFileAnnounced announced;
  FlatColumns columns{};
};

// The end of the run, at its place in load order.
struct PlannedEnd {
  std::string diagnostic;
};

// One step of loading, in load order: what the report is told, or a file, or the end.
using LoadStep = std::variant<LoaderStarted, LoaderWarning, PlannedFile, PlannedEnd>;

// Every step of loading the price files of `directories` under `price_directory`, in load order
// (that of `load_order`, whatever the order of `directories`), up to the first end. Each
// directory is started, then each of its files planned in the order of its listing, its name
// read once. A flat directory that cannot be listed is not found; a matrix or triangle directory
// is not found when it is no directory, and ends the run when it cannot be listed. The run ends
// too at the first file whose name breaks its kind's rules, and after the last name of a listing
// that could not be read to its end.
[[nodiscard]] std::vector<LoadStep> plan_loading(std::span<const PriceDirectory> directories,
                                                 std::string_view price_directory);
