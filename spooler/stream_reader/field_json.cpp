// JSON texts of the fields that the record decoders report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "drawing_records.h"
#include "kavplat_text.h"
#include "stream_reader.h"

namespace kavstream {

// Turns raw values into JSON texts and gives the record decoders a reader that takes them out of a
// payload by offset. The free functions each make one text from a value or a run of bytes. The
// FieldReader methods go through the bounds check of get, or their own for runs, and pass the text
// to add. A read outside the payload clears the shared ok flag, which nothing here sets again, so
// a decoder can test it once after its last field.
std::string json_number(int64_t value) {
    return std::to_string(value);
}

std::string json_float(float value) {
    // JSON has no literal for a NaN or an infinity.
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // Tries 6 digits first and stops at the text that parses back to the same single; 9 digits are
    // enough for any finite one. 0.1f is done at 6 as "0.1", while 16777216 needs 8, since 6
    // digits give 1.67772e+07.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

namespace {

// One byte of UTF-8 text, escaped for a JSON string.
void l_escaped(std::string& out, unsigned char c) {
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
            if (c < 0x20) {
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                out += char(c);
            }
    }
}

} // namespace

std::string json_utf16(std::span<const uint8_t> units) {
    std::u16string text;
    // The i + 1 bound leaves out an odd last byte instead of reading past the span.
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        const char16_t u = char16_t(units[i] | (units[i + 1] << 8));
        if (u == 0)
            break;
        text += u;
    }
    std::string out = "\"";
    for (unsigned char c : kavplat::to_utf8(text))
        l_escaped(out, c);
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

// Callers append only when this is true, so a field outside the payload leaves no entry in the
// output.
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
    // The cast through 16 bits restores the sign: bytes FF FF arrive as 65535 and are reported as
    // -1.
    if (get(offset, 2, v))
        add(name, json_number(int16_t(uint16_t(v))));
    return int16_t(uint16_t(v));
}

float FieldReader::f32(const char* name, size_t offset) {
    uint32_t v = 0;
    float f = 0;
    if (get(offset, 4, v)) {
        std::memcpy(&f, &v, sizeof f);
        add(name, json_float(f));
    }
    return f;
}

void FieldReader::xform(const char* name, size_t offset) {
    const TvkLayout& matrix = tvkdraw::kTvkMatrixF;
    std::string json = "{";
    for (size_t i = 0; i < matrix.fieldCount; ++i) {
        uint32_t v = 0;
        // Leaves before add, so a matrix that is only partly inside the payload is not reported at
        // all.
        if (!get(offset + matrix.fields[i].offset, 4, v))
            return;
        float f = 0;
        std::memcpy(&f, &v, sizeof f);
        json += std::string(i ? ", \"" : "\"") + matrix.fields[i].name + "\": " + json_float(f);
    }
    add(name, json + "}");
}

void FieldReader::utf16(const char* name, size_t offset, size_t count) {
    // The first test keeps 2 * count from wrapping to a small number that would pass the second.
    if (count > SIZE_MAX / 2 || !kav_fits(payload_.size(), offset, 2 * count)) {
        ok = false;
        return;
    }
    add(name, json_utf16(payload_.subspan(offset, 2 * count)));
}

void FieldReader::hex(const char* name, size_t offset, size_t count) {
    if (!kav_fits(payload_.size(), offset, count)) {
        ok = false;
        return;
    }
    add(name, json_hex(payload_.subspan(offset, count)));
}

} // namespace kavstream
