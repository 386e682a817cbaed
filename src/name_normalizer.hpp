#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Where the alias list lives, relative to the working directory.
inline constexpr std::string_view alias_path = "prices/alias.csv";

// Brings station names to the one form in which they are compared: upper case, with hyphens,
// slashes and apostrophes turned into spaces, then replaced through the alias list.
class NameNormalizer {
 public:
  // Reads the alias list "prices/alias.csv", printing "Invalid alias line {}" for each line
  // without exactly one comma. Ends the process with status 65 when the list cannot be opened,
  // and with a fatal error when a line cannot be read.
  static NameNormalizer load();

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
