#include "prices/load_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "io/line_reader.hpp"
#include "prices/directory_listing.hpp"
#include "prices/price_paths.hpp"

namespace {

LoaderWarning directory_not_found(const std::string& directory) {
  return LoaderWarning{.kind = WarningKind::DirectoryNotFound, .path = directory};
}

PlannedEnd unlistable_directory(const std::string& directory, const std::error_code& reason) {
  return PlannedEnd{fmt::format("{}: cannot list the directory: {}", directory, reason.message())};
}

// The steps of the files of `listing`, those of `folder` of `directory`, each with what its name
// says; and at the first file whose name breaks the rules, or after the last when the listing
// ended with a problem, the end. True when the end is reached.
bool plan_listed_files(PriceDirectoryListing& listing, const std::string& folder,
                       const PriceDirectory& directory, std::vector<LoadStep>& steps) {
  for (std::string& file_name : listing.names) {
    std::string path = price_path(folder, file_name);
    const auto name = read_price_file_name(directory.kind, file_name);
    if (const auto* problem = std::get_if<PriceFileError>(&name)) {
      steps.emplace_back(PlannedEnd{price_file_error_line(path, *problem)});
      return true;
    }
    const PriceFileName& read = std::get<PriceFileName>(name);
    steps.emplace_back(PlannedFile{.announced = {.path = std::move(path),
                                                 .file_name = std::move(file_name),
                                                 .kind = directory.kind,
                                                 .vehicle = directory.vehicle,
                                                 .year = read.year},
                                   .columns = read.columns});
  }
  if (listing.problem) {
    steps.emplace_back(PlannedEnd{std::move(*listing.problem)});
    return true;
  }
  return false;
}

// The steps of one directory of table files (matrix or triangle).
void plan_table_directory(const PriceDirectory& directory, const std::string& folder,
                          std::vector<LoadStep>& steps) {
  if (!is_directory(folder)) {
    steps.emplace_back(directory_not_found(folder));
    return;
  }
  PriceDirectoryListing listing = list_price_directory(folder);
  if (listing.error) {
    steps.emplace_back(unlistable_directory(folder, listing.error));
    return;
  }
  plan_listed_files(listing, folder, directory, steps);
}

// The steps of the flat directory.
void plan_flat_directory(const PriceDirectory& directory, const std::string& folder,
                         std::vector<LoadStep>& steps) {
  PriceDirectoryListing listing = list_price_directory(folder);
  if (plan_listed_files(listing, folder, directory, steps)) {
    return;
  }
  if (!listing.error) {
    return;
  }
  // A flat directory that is not there is no error; one that cannot be listed for a lack of
  // resources ends the run.
  if (is_not_for_reading(listing.error)) {
    steps.emplace_back(directory_not_found(folder));
  } else {
    steps.emplace_back(unlistable_directory(folder, listing.error));
  }
}

}  // namespace

std::vector<LoadStep> plan_loading(std::span<const PriceDirectory> directories,
                                   std::string_view price_directory) {
  std::vector<LoadStep> steps;
  for (const PriceDirectory& directory : load_order) {
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      continue;
    }
    if (!steps.empty() && std::holds_alternative<PlannedEnd>(steps.back())) {
      break;
    }
    steps.emplace_back(LoaderStarted{.kind = directory.kind, .vehicle = directory.vehicle});
    const std::string folder = price_directory_path(price_directory, directory);
    if (directory.kind == PriceFileKind::Flat) {
      plan_flat_directory(directory, folder, steps);
    } else {
      plan_table_directory(directory, folder, steps);
    }
  }
  return steps;
}
