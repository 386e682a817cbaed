#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "prices/price_batch.hpp"
#include "stations/name_normalizer.hpp"

// A price batch's ids of station names as they are written in price files. Each distinct
// spelling is normalized once, however often the file repeats it.
class StationIds {
 public:
  StationIds(PriceBatch& batch, const NameNormalizer& normalizer)
      : batch_(batch), normalizer_(normalizer) {}

  // The id of the normal form of `raw_name`.
  NameId id(std::string_view raw_name);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  PriceBatch& batch_;
  const NameNormalizer& normalizer_;
  std::unordered_map<std::string, NameId, TextHash, std::equal_to<>> ids_;
};
