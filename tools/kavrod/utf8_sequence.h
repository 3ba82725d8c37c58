// The length of a well-formed UTF-8 sequence, for the readers of what users give the
// command line (arguments, text files).
#pragma once

#include <cstddef>
#include <string_view>

namespace kavrod {

// The length of the well-formed UTF-8 sequence at text[i], 0 when there is none there
// (a stray or missing continuation byte, an overlong form, a surrogate, or a code
// point above U+10FFFF).
inline size_t utf8_sequence(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80)
        return 1;
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + n > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return n;
}

// The bytes of a block of a longer text that decode alike whether or not the next block
// follows: all but a sequence that may go on past the block's end (from its lead byte
// on), which belongs with the next block. A lead byte is never a continuation byte, so
// no sequence before it reaches past it.
inline size_t utf8_whole_prefix(std::string_view block) {
    for (size_t back = 1; back <= 3 && back <= block.size(); ++back) {
        const unsigned char b = static_cast<unsigned char>(block[block.size() - back]);
        if (b < 0xC2 || b > 0xF4)
            continue;
        const size_t n = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
        return n > back ? block.size() - back : block.size();
    }
    return block.size();
}

} // namespace kavrod
