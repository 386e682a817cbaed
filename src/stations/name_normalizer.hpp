#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Names in normal form, each to the name that replaces it.
using AliasMap = std::unordered_map<std::string, std::string>;

// Brings station names to the one form in which they are compared: upper case, with hyphens,
// slashes and apostrophes turned into spaces, then replaced through aliases.
class NameNormalizer {
 public:
  // A normalizer that replaces the normal forms of `aliases` (those of the alias list, say).
  explicit NameNormalizer(AliasMap aliases = {});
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
