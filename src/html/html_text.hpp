#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

// Appends `text`, which comes from input (a station name, a toll id, a file name), to the HTML
// in `out` so that it shows as the same text in element content and in quoted attribute values:
// & < > " ' become character references, and the control characters that HTML does not allow
// (all below U+0020 but TAB and LF, and U+007F) become U+FFFD.
void append_html_text(fmt::memory_buffer& out, std::string_view text);

// `text` written as `append_html_text` writes it.
[[nodiscard]] std::string html_text(std::string_view text);
