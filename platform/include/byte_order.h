// Byte order of stored bytes: little- and big-endian reads and writes of 16- and 32-bit
// numbers at an offset of a byte span, and appenders for byte vectors that are being
// built. Every read and write checks `offset + width` against the span (without
// overflow): one that would pass the end fails, returns false and touches nothing.
//
// Header-only and free of platform types, so that the libraries, the platform layer and
// the tools (which link no platform library) share one set of rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// True when `width` bytes from `offset` lie inside `size` bytes.
constexpr bool kav_fits(size_t size, size_t offset, size_t width) {
    return offset <= size && width <= size - offset;
}

// A little-endian (_le) or big-endian (_be) number of `width` bytes, 1 to 4.
constexpr bool kav_get_le(std::span<const uint8_t> bytes, size_t offset, size_t width, uint32_t* value) {
    if (value == nullptr || width == 0 || width > 4 || !kav_fits(bytes.size(), offset, width))
        return false;
    uint32_t v = 0;
    for (size_t i = width; i-- > 0;)
        v = (v << 8) | bytes[offset + i];
    *value = v;
    return true;
}

constexpr bool kav_get_be(std::span<const uint8_t> bytes, size_t offset, size_t width, uint32_t* value) {
    if (value == nullptr || width == 0 || width > 4 || !kav_fits(bytes.size(), offset, width))
        return false;
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = (v << 8) | bytes[offset + i];
    *value = v;
    return true;
}

// The low `width` bytes (1 to 4) of value.
constexpr bool kav_put_le(std::span<uint8_t> bytes, size_t offset, size_t width, uint32_t value) {
    if (width == 0 || width > 4 || !kav_fits(bytes.size(), offset, width))
        return false;
    for (size_t i = 0; i < width; ++i, value >>= 8)
        bytes[offset + i] = uint8_t(value);
    return true;
}

constexpr bool kav_put_be(std::span<uint8_t> bytes, size_t offset, size_t width, uint32_t value) {
    if (width == 0 || width > 4 || !kav_fits(bytes.size(), offset, width))
        return false;
    for (size_t i = width; i-- > 0; value >>= 8)
        bytes[offset + i] = uint8_t(value);
    return true;
}

constexpr bool kav_get_u16le(std::span<const uint8_t> bytes, size_t offset, uint16_t* value) {
    uint32_t v = 0;
    if (value == nullptr || !kav_get_le(bytes, offset, 2, &v))
        return false;
    *value = uint16_t(v);
    return true;
}

constexpr bool kav_get_u16be(std::span<const uint8_t> bytes, size_t offset, uint16_t* value) {
    uint32_t v = 0;
    if (value == nullptr || !kav_get_be(bytes, offset, 2, &v))
        return false;
    *value = uint16_t(v);
    return true;
}

constexpr bool kav_get_u32le(std::span<const uint8_t> bytes, size_t offset, uint32_t* value) {
    return kav_get_le(bytes, offset, 4, value);
}

constexpr bool kav_get_u32be(std::span<const uint8_t> bytes, size_t offset, uint32_t* value) {
    return kav_get_be(bytes, offset, 4, value);
}

// The number at offset, or 0 where it would pass the end: for records whose cut or short
// forms read as zeros.
constexpr uint16_t kav_u16le(std::span<const uint8_t> bytes, size_t offset) {
    uint16_t v = 0;
    kav_get_u16le(bytes, offset, &v);
    return v;
}

constexpr uint16_t kav_u16be(std::span<const uint8_t> bytes, size_t offset) {
    uint16_t v = 0;
    kav_get_u16be(bytes, offset, &v);
    return v;
}

constexpr uint32_t kav_u32le(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t v = 0;
    kav_get_u32le(bytes, offset, &v);
    return v;
}

constexpr uint32_t kav_u32be(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t v = 0;
    kav_get_u32be(bytes, offset, &v);
    return v;
}

constexpr bool kav_put_u16le(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    return kav_put_le(bytes, offset, 2, value);
}

constexpr bool kav_put_u16be(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    return kav_put_be(bytes, offset, 2, value);
}

constexpr bool kav_put_u32le(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    return kav_put_le(bytes, offset, 4, value);
}

constexpr bool kav_put_u32be(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    return kav_put_be(bytes, offset, 4, value);
}

// Appenders: the number goes at the end of out, which grows by its width. The
// little-endian appender takes 1 to 8 bytes of value (a wider width appends nothing).
inline void kav_append_le(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    if (width == 0 || width > 8)
        return;
    for (size_t i = 0; i < width; ++i, value >>= 8)
        out.push_back(uint8_t(value));
}

inline void kav_append_u16le(std::vector<uint8_t>& out, uint16_t value) {
    kav_append_le(out, value, 2);
}

inline void kav_append_u32le(std::vector<uint8_t>& out, uint32_t value) {
    kav_append_le(out, value, 4);
}

inline void kav_append_u32be(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}
