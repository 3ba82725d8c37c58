// KELPO bytes built field by field for tests: big-endian operands as the writer puts them,
// and the little-endian fields of page-store blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kavtest {

struct K {
    std::string b;
    K& op(const char* o) { return raw(o); }
    K& raw(const std::string& s) {
        b += s;
        return *this;
    }
    K& u8(unsigned v) {
        b += char(v);
        return *this;
    }
    K& be(uint32_t v, int width) {
        for (int i = width; i-- > 0;)
            b += char(v >> (8 * i));
        return *this;
    }
    K& i16(int v) { return be(uint16_t(v), 2); }
    K& u16(unsigned v) { return be(v, 2); }
    K& u32(uint32_t v) { return be(v, 4); }
    K& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return be(v, 4);
    }
    K& le(uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            b += char(v >> (8 * i));
        return *this;
    }
    K& lef32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return le(v, 4);
    }
    K& fill(size_t n, char c = 0) {
        b.append(n, c);
        return *this;
    }
    // A page-store block head: id, parameter size, distance.
    K& block(int id, unsigned size, uint32_t distance) {
        return le(uint16_t(id), 2).le(size, 2).le(distance, 4);
    }
    operator std::string() const { return b; }
};

} // namespace kavtest
