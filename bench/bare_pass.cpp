// The floor that loading the price files is measured against: reads every line of every price
// file under "prices" of the working directory with read_lines and cuts it at TAB with
// split_field_views, as the loaders do, and does nothing else with it. Prints the number of
// lines and fields, so that the work cannot be left out.
//
// Usage (in a working directory): bare_pass

#include <fmt/core.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/line_reader.hpp"
#include "io/utf8_text.hpp"

int main() {
  const char* directories[] = {"prices/flat", "prices/matrix/car", "prices/matrix/motorcycle",
                               "prices/triangle/car", "prices/triangle/motorcycle"};
  std::size_t lines_read = 0;
  std::size_t fields_cut = 0;
  std::vector<std::string_view> fields;
  for (const char* directory : directories) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      auto opened = read_lines(entry.path().string());
      auto* lines = std::get_if<LineReader>(&opened);
      if (lines == nullptr) {
        continue;
      }
      while (const auto item = lines->next()) {
        if (const auto* line = std::get_if<std::string_view>(&*item)) {
          split_field_views(*line, '\t', fields);
          ++lines_read;
          fields_cut += fields.size();
        }
      }
    }
  }
  fmt::print("{} lines, {} fields\n", lines_read, fields_cut);
  return 0;
}
