// JSON texts of the fields that the record decoders report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "stream_reader.h"

namespace kavstream {

// The 64-bit parameter takes both the unsigned 32-bit and the signed 16-bit fields without
// changing their value.
std::string json_number(int64_t value) {
    return std::to_string(value);
}

std::string json_float(float value) {
    if (!std::isfinite(value))
        return "null";
    char text[32];
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate, which json_utf16 ensures. 0x20AC, for
// instance, takes the three-byte branch and gives E2 82 AC.
void l_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void l_escaped(std::string& out, uint32_t c) {
    char escape[8];
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            // JSON does not allow raw control characters in a string. The escape has six
            // characters, so it fits the buffer with its NUL.
            if (c < 0x20) {
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                l_utf8(out, c);
            }
    }
}

} // namespace

std::string json_utf16(std::span<const uint8_t> units) {
    std::string out = "\"";
    // An odd byte at the end is left out by the division.
    const size_t count = units.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        uint16_t u = 0;
        kav_get_u16le(units, 2 * i, &u);
        if (u == 0)
            break;
        uint32_t c = u;
        uint16_t low = 0;
        // The bound on i is tested before the second unit is read. If that unit is no low
        // surrogate it is not consumed, so D83D 0041 gives U+FFFD and then A.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && kav_get_u16le(units, 2 * i + 2, &low) &&
            low >= 0xDC00 && low < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i keeps the low half from being reported again as a lone surrogate.
            c = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        l_escaped(out, c);
    }
    return out + "\"";
}

std::string json_hex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + "\"";
}

// The typed readers go through here. A failed read clears ok, and the later reads do not set it
// again, so one test at the end covers them all.
bool FieldReader::get(size_t offset, size_t width, uint32_t& value) {
    if (!kav_get_le(payload_, offset, width, &value)) {
        ok = false;
        return false;
    }
    return true;
}

uint8_t FieldReader::u8(const char* name, size_t offset) {
    uint32_t v = 0;
    if (get(offset, 1, v))
        add(name, json_number(v));
    return uint8_t(v);
}

uint16_t FieldReader::u16(const char* name, size_t offset) {
    uint32_t v = 0;
    if (get(offset, 2, v))
        add(name, json_number(v));
    return uint16_t(v);
}

uint32_t FieldReader::u32(const char* name, size_t offset) {
    uint32_t v = 0;
    if (get(offset, 4, v))
        add(name, json_number(v));
    return v;
}

int16_t FieldReader::i16(const char* name, size_t offset) {
    uint32_t v = 0;
    // The cast through 16 bits restores the sign: 0xFFFF is reported as -1, not 65535.
    if (get(offset, 2, v))
        add(name, json_number(int16_t(uint16_t(v))));
    return int16_t(uint16_t(v));
}

float FieldReader::f32(const char* name, size_t offset) {
    uint32_t v = 0;
    float f = 0;
    if (get(offset, 4, v)) {
        // Copies the bits instead of converting the number, so 0x3F800000 becomes 1.0.
        std::memcpy(&f, &v, sizeof f);
        add(name, json_float(f));
    }
    return f;
}

void FieldReader::xform(const char* name, size_t offset) {
    static const char* const names[6] = {"m11", "m12", "m21", "m22", "dx", "dy"};
    std::string json = "{";
    for (size_t i = 0; i < 6; ++i) {
        uint32_t v = 0;
        // The matrix is reported whole or not at all: if one of its 24 bytes lies past the
        // payload, no field is added and ok is false.
        if (!get(offset + 4 * i, 4, v))
            return;
        float f = 0;
        std::memcpy(&f, &v, sizeof f);
        json += std::string(i ? ", \"" : "\"") + names[i] + "\": " + json_float(f);
    }
    add(name, json + "}");
}

void FieldReader::utf16(const char* name, size_t offset, size_t count) {
    // The first test keeps 2 * count from wrapping to a small number that would seem to fit.
    if (count > SIZE_MAX / 2 || !kav_fits(payload_.size(), offset, 2 * count)) {
        ok = false;
        return;
    }
    add(name, json_utf16(payload_.subspan(offset, 2 * count)));
}

// Here count is in bytes, unlike the UTF-16 units of utf16.
void FieldReader::hex(const char* name, size_t offset, size_t count) {
    if (!kav_fits(payload_.size(), offset, count)) {
        ok = false;
        return;
    }
    add(name, json_hex(payload_.subspan(offset, count)));
}

} // namespace kavstream
