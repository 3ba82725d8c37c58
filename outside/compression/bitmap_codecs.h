// The two bitmap encoders of the compression library, free of the handle protocol.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace qdcmp {

// Rows of bytesPerLine bytes; the first widthPx bits of each row are pixels, MSB first.
struct BitmapView {
    const uint8_t* bits;
    uint32_t widthPx;
    uint32_t lines;
    uint32_t bytesPerLine;
};

// Delta rows against the row above (an all-zero row before the first).
std::vector<uint8_t> encodeDeltaRows(const BitmapView& bitmap);
// T.6 two-dimensional coding, 1 = black, MSB first, ended by EOFB and zero-padded to a byte.
std::vector<uint8_t> encodeMMR(const BitmapView& bitmap);

} // namespace qdcmp
