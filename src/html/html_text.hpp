#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/text_buffer.hpp"

// Appends `text`, which comes from input (a station name, a toll id, a file name), to the HTML
// in `out` so that it shows as the same text in element content and in quoted attribute values:
// & < > " ' become character references, and the control characters that HTML does not allow
// (all below U+0020 but TAB and LF, and U+007F) become U+FFFD.
void append_html_text(TextBuffer& out, std::string_view text);

// `text` written as `append_html_text` writes it.
[[nodiscard]] std::string html_text(std::string_view text);

// `name` (of a station, a toll, a file) as element content whose direction is its own, inside
// <bdi>: a right-to-left character or override in it turns nothing around it.
[[nodiscard]] std::string isolated(std::string_view name);

// Appends `name` to a text that takes no markup (a hover text, the page's title), between the
// characters FSI and PDI, which isolate its direction there as <bdi> does in element content.
void append_isolated_text(TextBuffer& out, std::string_view name);

// Appends a price of `hundredths` as the page shows it, with two decimals: "4.08", "12.00".
void append_price_text(TextBuffer& out, std::uint16_t hundredths);

// A price written as `append_price_text` writes it.
[[nodiscard]] std::string price_text(std::uint16_t hundredths);
