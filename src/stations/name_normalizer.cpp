#include "stations/name_normalizer.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <utility>

#include "io/exit_status.hpp"

// Upper-cases by the full Unicode mapping of ICU's root locale: no language rules apply.
struct NameNormalizer::CaseMapper {
  CaseMapper() {
    UErrorCode status = U_ZERO_ERROR;
    map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
      fatal("cannot set up Unicode case mapping: {}", u_errorName(status));
    }
  }
  ~CaseMapper() { ucasemap_close(map); }
  CaseMapper(const CaseMapper&) = delete;
  CaseMapper& operator=(const CaseMapper&) = delete;

  std::string to_upper(std::string_view text) const {
    // Upper case is rarely longer than the text; ICU tells when it needs more room.
    std::string upper(text.size() + 16, '\0');
    for (;;) {
      UErrorCode status = U_ZERO_ERROR;
      const int32_t length =
          ucasemap_utf8ToUpper(map, upper.data(), static_cast<int32_t>(upper.size()), text.data(),
                               static_cast<int32_t>(text.size()), &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        upper.assign(static_cast<std::size_t>(length), '\0');
        continue;
      }
      if (U_FAILURE(status)) {
        fatal("cannot upper-case the station name \"{}\": {}", text, u_errorName(status));
      }
      upper.resize(static_cast<std::size_t>(length));
      return upper;
    }
  }

  UCaseMap* map = nullptr;
};

namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

// Replaces every `separator` that has a space on each side, with its spaces, by one space,
// scanning left to right without looking again at what it wrote.
void collapse_spaced_separator(std::string& name, char separator) {
  if (name.find(separator) == std::string::npos) {
    return;
  }
  std::size_t out = 0;
  std::size_t in = 0;
  while (in < name.size()) {
    if (name[in] == ' ' && in + 2 < name.size() && name[in + 1] == separator &&
        name[in + 2] == ' ') {
      name[out++] = ' ';
      in += 3;
    } else {
      name[out++] = name[in++];
    }
  }
  name.resize(out);
}

}  // namespace

NameNormalizer::NameNormalizer(AliasMap aliases) : case_mapper_(std::make_unique<CaseMapper>()) {
  for (auto& [key, value] : aliases) {
    aliases_.emplace(key, std::move(value));
  }
}

NameNormalizer::NameNormalizer(NameNormalizer&&) noexcept = default;
NameNormalizer& NameNormalizer::operator=(NameNormalizer&&) noexcept = default;
NameNormalizer::~NameNormalizer() = default;

std::string NameNormalizer::normalize(std::string_view name) const {
  std::string result;
  if (is_ascii(name)) {
    // Same as the full mapping: in ASCII only a to z change.
    result.assign(name);
    for (char& c : result) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
  } else {
    result = case_mapper_->to_upper(name);
  }
  // The order matters: a separator with a space on each side becomes one space, and only then
  // do the remaining separators become spaces of their own.
  collapse_spaced_separator(result, '-');
  collapse_spaced_separator(result, '/');
  for (char& c : result) {
    if (c == '-' || c == '/' || c == '\'') {
      c = ' ';
    }
  }
  if (const auto alias = aliases_.find(result); alias != aliases_.end()) {
    return alias->second;
  }
  return result;
}
