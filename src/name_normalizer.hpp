#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "io/line_reader.hpp"
#include "report/report.hpp"

// Brings station names to the one form in which they are compared: upper case, with hyphens,
// slashes and apostrophes turned into spaces, then replaced through the alias list.
class NameNormalizer {
 public:
  // Reads the alias list DIR/alias.csv under `price_directory`, reporting each line without
  // exactly one comma ("Invalid alias line {}"). Gives no normalizer, having reported why, when
  // the list cannot be opened; a line that cannot be read is fatal.
  [[nodiscard]] static std::optional<NameNormalizer> load(std::string_view price_directory,
                                                          Report& report);
  // Reads the alias list at `path` from `lines` as `load` reads the file, or returns the first
  // line that cannot be read instead of ending the run.
  [[nodiscard]] static std::variant<NameNormalizer, LineFailure> read_alias_list(
      LineReader& lines, std::string_view path, Report& report);

  // A normalizer with the given aliases (normal form to replacement) and no file behind it.
  explicit NameNormalizer(std::unordered_map<std::string, std::string> aliases = {});
  NameNormalizer(NameNormalizer&&) noexcept;
  NameNormalizer& operator=(NameNormalizer&&) noexcept;
  ~NameNormalizer();

  // The normal form of `name`: full Unicode upper case, " - " and " / " turned into one space,
  // then every other "-", "/" and "'" into a space; an alias of the result replaces it whole.
  [[nodiscard]] std::string normalize(std::string_view name) const;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  struct CaseMapper;

  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> aliases_;
  std::unique_ptr<CaseMapper> case_mapper_;
};
