/*
 * Reads hex text into bytes, two digits at a time.
 */
#include "bytes.h"

namespace dddc {

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parse_hex(std::string_view text, Bytes& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // A blank cannot split a pair: "12 34" and "1234" both give two bytes, while "1 2" fails.
        // On failure out keeps the bytes read so far.
        if (i + 1 >= text.size())
            return false;
        int hi = hex_digit(c);
        int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(uint8_t(hi * 16 + lo));
        i += 2;
    }
    return true;
}

} // namespace dddc
