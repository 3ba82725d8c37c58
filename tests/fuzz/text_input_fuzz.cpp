// Fuzz entry of a text file as kavrod print reads it: the input is the file's bytes,
// checked for a binary file's, decoded into pages of lines and paginated for a page of two
// columns of 30 lines of 80 characters. Every printed page holds at most its lines, and a
// line breaks only where a character ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kavrod::TextInput text;
    std::string error;
    if (!kavrod::text_from_bytes(bytes, "'fuzz.txt'", text, error)) {
        if (error.empty())
            __builtin_trap();                   // a refusal always says why
        kavrod::decode_text_input(bytes, text); // what the text would be
    }
    kavrod::TextLayout layout;
    layout.linesPerColumn = 30;
    layout.textColumns = 2;
    layout.charsPerLine = 80;
    for (const auto& page : kavrod::paginate_text(text, layout)) {
        if (page.size() > size_t(layout.linesPerPage()))
            __builtin_trap();
        for (const std::u16string& line : page) {
            size_t characters = 0; // a surrogate pair counts as one
            for (size_t i = 0; i < line.size(); ++i)
                characters += (line[i] >= 0xDC00 && line[i] <= 0xDFFF && i > 0 && line[i - 1] >= 0xD800 &&
                               line[i - 1] <= 0xDBFF)
                                  ? 0
                                  : 1;
            if (characters > size_t(layout.charsPerLine))
                __builtin_trap();
            if (!line.empty() && line.back() >= 0xD800 && line.back() <= 0xDBFF)
                __builtin_trap(); // a pair is never split
        }
    }
    return 0;
}
