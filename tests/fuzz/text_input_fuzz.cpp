// Fuzz entry of a text file as kavrod print reads it: the input is the file's bytes,
// decoded into pages of lines and paginated for a page of 60 lines of 80 columns. Every
// printed page holds at most its lines, and a line breaks only where a character ends.
#include <cstdint>
#include <string_view>

#include "text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavrod::TextInput text;
    kavrod::decode_text_input(std::string_view(reinterpret_cast<const char*>(data), size), text);
    kavrod::TextLayout layout;
    layout.linesPerPage = 60;
    layout.columns = 80;
    for (const auto& page : kavrod::paginate_text(text, layout)) {
        if (page.size() > size_t(layout.linesPerPage))
            __builtin_trap();
        for (const std::u16string& line : page) {
            if (line.size() > size_t(layout.columns) + 1)
                __builtin_trap(); // a surrogate pair may stand one unit over
            if (!line.empty() && line.back() >= 0xD800 && line.back() <= 0xDBFF)
                __builtin_trap(); // a pair is never split
        }
    }
    return 0;
}
