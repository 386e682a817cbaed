#pragma once

// The one line that a run keeps redrawing at the bottom of a terminal (its progress): shown on
// standard error, and erased before anything else is written where it stands.

#include <cstdio>
#include <string_view>

// Whether standard error is a terminal, where a progress line may be shown.
[[nodiscard]] bool standard_error_is_terminal();

// Shows `text` on standard error in place of the line shown before, without a line end, cut to
// the terminal's width.
void show_terminal_line(std::string_view text);

// Erases the line shown, if one is, so that what is written next starts on an empty line. Does
// nothing when none is shown; may be called from any thread.
void erase_terminal_line();

// Erases the line shown before text is written to `stream`, when that text would land where the
// line stands: on standard error, or on a standard output that is a terminal too.
void erase_terminal_line_before(std::FILE* stream);
