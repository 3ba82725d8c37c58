// Byte buffers and the explicit little-endian (and one big-endian) field writers of the
// device description format. Nothing is ever copied from a struct onto the file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace dddc {

using Bytes = std::vector<uint8_t>;

inline void put_u8(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
}

inline void put_u16le(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put_u32le(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void put_u32be(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Little-endian in `width` bytes (1 to 8).
inline void put_le(Bytes& out, uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void put_bytes(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline void patch_u32le(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// Value of one hex digit; -1 when c is none.
int hex_digit(char c);

// Pairs of hex digits, blanks allowed between bytes. False on anything else.
bool parse_hex(std::string_view text, Bytes& out);

} // namespace dddc
