#include "toll_file.hpp"

std::variant<TollFile, TollFileError> load_toll_file(const std::string& path) {
  return TollFileError{"Failed to load toll file " + path};
}

std::string toll_file_to_json(const TollFile&) { return "{}"; }
