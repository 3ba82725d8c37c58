// The reference decoder of the compression library's delta rows (docs/compression.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavtest {

// The rows, or nullopt when the data do not hold exactly lines rows of bytesPerLine.
inline std::optional<std::vector<uint8_t>> decodeDeltaRows(const std::vector<uint8_t>& data,
                                                           uint32_t bytesPerLine, uint32_t lines) {
    // Read position shared by the varint reader and the literal copies. It never passes
    // data.size(), so data.size() - at below cannot wrap.
    size_t at = 0;
    auto varint = [&](uint64_t* value) {
        *value = 0;
        // Seven bits a byte, lowest group first, high bit set while more follow: 0xAC 0x02 is 44 +
        // 2 * 128 = 300. A fifth byte that still asks for more is refused.
        for (int shift = 0; shift < 35; shift += 7) {
            if (at >= data.size())
                return false;
            const uint8_t b = data[at++];
            *value |= uint64_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    };
    std::vector<uint8_t> rows(size_t(bytesPerLine) * lines, 0);
    // The row above the current one; the first row is coded against zeros.
    std::vector<uint8_t> seed(bytesPerLine, 0);
    for (uint32_t line = 0; line < lines; ++line) {
        uint8_t* row = rows.data() + size_t(line) * bytesPerLine;
        std::copy(seed.begin(), seed.end(), row);
        uint64_t items = 0;
        if (!varint(&items))
            return std::nullopt;
        uint64_t x = 0;
        for (uint64_t i = 0; i < items; ++i) {
            uint64_t skip = 0, count = 0;
            if (!varint(&skip) || !varint(&count) || count == 0)
                return std::nullopt;
            // skip counts from the end of the previous item, not from the row's start, so items
            // run left to right and cannot overlap.
            x += skip;
            if (x + count > bytesPerLine || count > data.size() - at)
                return std::nullopt;
            std::copy(data.begin() + long(at), data.begin() + long(at + count), row + x);
            at += count;
            x += count;
        }
        seed.assign(row, row + bytesPerLine);
    }
    // Bytes left after the last row are an error too, so an encoder that writes too much is
    // noticed.
    if (at != data.size())
        return std::nullopt;
    return rows;
}

} // namespace kavtest
