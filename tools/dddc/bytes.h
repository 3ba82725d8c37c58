// Byte buffers of the device description format. Multi-byte fields go out through the
// appenders of byte_order.h (little-endian, and the one big-endian format version);
// nothing is ever copied from a struct onto the file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_order.h"

namespace dddc {

using Bytes = std::vector<uint8_t>;

inline void put_u8(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
}

inline void put_bytes(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Value of one hex digit; -1 when c is none.
int hex_digit(char c);

// Pairs of hex digits, blanks allowed between bytes. False on anything else.
bool parse_hex(std::string_view text, Bytes& out);

} // namespace dddc
