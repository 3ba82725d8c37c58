// Fuzz entry of a text file as kavrod print reads it: the input is the file's bytes,
// checked for a binary file's, decoded into pages of lines and paginated for a page of two
// columns of 30 lines of 80 characters, and again for a face of variable pitch whose
// characters are 1 to 9 units wide in lines of 120 units. Every printed page holds at most
// its lines, and a line breaks only where a character ends; by width, a piece is never
// empty and passes the line's width only when it is one character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    layout.proportional = true;
    layout.lineWidth = 120;
    const auto unitsWide = [](std::u16string_view piece) {
        LONG width = 0;
        for (char16_t c : piece)
            width += 1 + c % 9;
        return width;
    };
    std::vector<std::vector<std::u16string>> printed;
    const kavrod::TextWidth width = [&](std::u16string_view piece, LONG& w) {
        w = unitsWide(piece);
        return true;
    };
    if (!kavrod::paginate_text(text, layout, width, printed, error))
        __builtin_trap(); // every piece is measured
    for (const auto& page : printed) {
        if (page.size() > size_t(layout.linesPerPage()))
            __builtin_trap();
        for (const std::u16string& line : page) {
            if (line.empty())
                continue; // an empty line of the file
            const bool oneCharacter =
                line.size() == 1 || (line.size() == 2 && line[1] >= 0xDC00 && line[1] <= 0xDFFF);
            if (unitsWide(line) > layout.lineWidth && !oneCharacter)
                __builtin_trap();
            if (line.back() >= 0xD800 && line.back() <= 0xDBFF)
                __builtin_trap(); // a pair is never split
        }
    }
    return 0;
}
