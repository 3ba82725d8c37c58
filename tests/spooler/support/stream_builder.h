// Command streams for tests, written byte by byte as the framing gives them: a u16
// opcode and a u32 payload length, both little-endian, then the payload.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "command_stream.h"

namespace spooltest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t letter(const char (&m)[3]) {
    return tvk_letter_opcode(m[0], m[1]);
}

// Little-endian field writers for payloads.
inline void putU16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putF32(Bytes& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(b, bits);
}
inline void setU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void setU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

class StreamBuilder {
public:
    // A record whose header declares the payload's own length.
    StreamBuilder& record(uint16_t opcode, const Bytes& payload = {}) {
        return recordDeclaring(opcode, uint32_t(payload.size()), payload);
    }
    // A record whose header declares length while payload follows (for short records).
    StreamBuilder& recordDeclaring(uint16_t opcode, uint32_t length, const Bytes& payload) {
        putU16(bytes_, opcode);
        putU32(bytes_, length);
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        return *this;
    }
    StreamBuilder& raw(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

inline Bytes zeros(size_t n) {
    return Bytes(n, 0);
}

// A UTF-16LE text without terminator.
inline Bytes utf16le(std::u16string_view text) {
    Bytes b;
    for (char16_t c : text)
        putU16(b, uint16_t(c));
    return b;
}

} // namespace spooltest
