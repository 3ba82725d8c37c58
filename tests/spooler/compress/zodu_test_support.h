// Feeding whole images to the ZODU encoder in the tests: each line gets its own output
// buffer, as the image stage gives it, and the pieces are joined into one stream.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "compress/zodu_encoder.h"

namespace zodutest {

inline DWORD feedBytes(DWORD bitsPerPixel) {
    return bitsPerPixel == 8 ? 1 : bitsPerPixel / 8;
}

struct Encoded {
    std::vector<BYTE> stream;
    std::vector<int> lineResults;
    int endResult = -1;
};

// Encodes height lines of pixels (fed form: 1, 3 or 4 bytes a pixel); the encoder is made
// for encoderHeight lines (0: no limit).
inline Encoded encodeImage(const std::vector<BYTE>& pixels, DWORD width, DWORD height, DWORD bitsPerPixel,
                           DWORD encoderHeight = 0) {
    Encoded result;
    ZoduEncoder* encoder = zoduEncInit(width, encoderHeight, bitsPerPixel);
    EXPECT_NE(encoder, nullptr);
    if (encoder == nullptr)
        return result;
    const size_t stride = size_t(width) * feedBytes(bitsPerPixel);
    // Far more room than any line needs: the worst case of a line plus a pending run.
    std::vector<BYTE> out(zoduEncMaxOutputSize(width, 2, bitsPerPixel) + 4200);
    for (DWORD y = 0; y < height; ++y) {
        int n = zoduEncLine(encoder, pixels.data() + y * stride, out.data(), DWORD(out.size()));
        result.lineResults.push_back(n);
        if (n > 0)
            result.stream.insert(result.stream.end(), out.begin(), out.begin() + n);
    }
    result.endResult = zoduEncTerminate(encoder, out.data(), DWORD(out.size()));
    if (result.endResult > 0)
        result.stream.insert(result.stream.end(), out.begin(), out.begin() + result.endResult);
    return result;
}

} // namespace zodutest
