// Fuzz entry of a text file as kavrod print reads it: the input is the file's bytes,
// checked for a binary file's and decoded into pages of lines, whole and again in small
// blocks (as a file is read while it prints), with the same verdict and pages; then paginated for a page of
// two columns of 30 lines of 80 characters, and again for a face of variable pitch whose characters are 1 to
// 9 units wide in lines of 120 units. Every printed page holds at most its lines, and a line breaks only
// where a character ends; by width, a piece is never empty and passes the line's width only when it is one
// character.
#include <cstdint>
#include <deque>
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
    // In blocks of 1 to 7 bytes, so that characters, CR LF pairs and byte-order marks are
    // cut everywhere.
    const size_t block = 1 + size % 7;
    kavrod::BinaryCheck check;
    kavrod::TextDecoder decoder;
    std::deque<kavrod::TextPiece> pieces;
    for (size_t at = 0; at < size; at += block) {
        check.add(bytes.substr(at, block));
        decoder.add(bytes.substr(at, block), pieces);
    }
    decoder.finish(pieces);
    if (check.size() != size || check.reason() != kavrod::binary_reason(bytes))
        __builtin_trap();
    std::vector<std::vector<std::u16string>> pages(1);
    for (const kavrod::TextPiece& piece : pieces) {
        if (piece.pageEnd)
            pages.emplace_back();
        else
            pages.back().push_back(piece.line);
    }
    pages.pop_back(); // the text's pieces end with a page's end
    if (pieces.empty() || !pieces.back().pageEnd || pages != text.pages)
        __builtin_trap();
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
