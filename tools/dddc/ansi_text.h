// UTF-8 source text to the ANSI code page of the device description (1252 or 932).
#pragma once

#include <string>
#include <string_view>

namespace dddc {

// True when `codePage` is one that dddc writes.
bool known_code_page(int codePage);

// Converts `utf8` into `out`. On failure `problem` says which character cannot be held.
// A NUL inside the text is refused: it would end the stored string early.
bool to_ansi(std::string_view utf8, int codePage, std::string& out, std::string& problem);

} // namespace dddc
