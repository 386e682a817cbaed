#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The length of the longest start of `text` that is well-formed UTF-8: where the first byte that
// is not starts, or the whole length.
[[nodiscard]] std::size_t valid_utf8_length(std::string_view text);

// `text` without the Unicode White_Space characters at its start and end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Cuts `text` at every `separator` into fields, exactly as they stand: no trimming, no quoting.
// There is always one field more than there are separators.
[[nodiscard]] std::vector<std::string> split_fields(std::string_view text, char separator);

// Like `split_fields`, into `fields` (cleared first) as views into `text`, for callers that
// cut many lines and keep none of them.
void split_field_views(std::string_view text, char separator,
                       std::vector<std::string_view>& fields);

// Like `split_field_views`, adding the fields after those `fields` holds already.
void append_field_views(std::string_view text, char separator,
                        std::vector<std::string_view>& fields);
