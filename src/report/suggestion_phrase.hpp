#pragma once

#include <string>
#include <vector>

// What the report says after an unmatched station's name and toll: "did you mean A?",
// "did you mean A or B?", "did you mean A, B or C?" for one, two or three `suggestions` in
// their order (commas between them and "or" before the last), or "no close name" for none.
[[nodiscard]] std::string suggestion_phrase(const std::vector<std::string>& suggestions);
