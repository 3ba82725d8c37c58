// Random and structured images go through the ZODU encoder, a line to each output
// buffer, and come back unchanged from the independent decoder, never larger than the
// stated worst case.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compress/zodu_decoder.h"
#include "compress/zodu_encoder.h"
#include "compress/zodu_test_support.h"

namespace {

enum class Pattern {
    Noise,        // every byte random
    FewValues,    // bytes from a small set that includes F: short runs on every reference
    Constant,     // one run over the whole image, over many line ends
    RepeatedRows, // each line a copy of the one above
    Diagonal,     // each line the one above shifted by one, either way
    Blocks,       // rectangles of one colour
    Period8,      // repeats every 8 pixels
    Gradient,     // small differences
};

struct Image {
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
    std::vector<BYTE> pixels;
};

Image makeImage(Pattern pattern, DWORD width, DWORD height, DWORD bitsPerPixel, unsigned seed) {
    std::mt19937 rng(seed);
    const DWORD bytes = zodutest::feedBytes(bitsPerPixel);
    const size_t stride = size_t(width) * bytes;
    Image image{width, height, bitsPerPixel, std::vector<BYTE>(stride * height)};
    auto at = [&](DWORD x, DWORD y) { return image.pixels.data() + y * stride + size_t(x) * bytes; };
    auto randomPixel = [&](BYTE* p, int values) {
        static const BYTE kSet[] = {0x00, 0xFF, 0x01, 0x80};
        for (DWORD b = 0; b < bytes; ++b)
            p[b] = values == 0 ? BYTE(rng()) : kSet[rng() % unsigned(values)];
    };
    std::vector<BYTE> colour(bytes);
    randomPixel(colour.data(), 0);
    for (DWORD y = 0; y < height; ++y) {
        const int shift = (rng() % 2) ? 1 : -1;
        for (DWORD x = 0; x < width; ++x) {
            BYTE* p = at(x, y);
            switch (pattern) {
                case Pattern::Noise:
                    randomPixel(p, 0);
                    break;
                case Pattern::FewValues:
                    randomPixel(p, rng() % 4 == 0 ? 4 : 2);
                    break;
                case Pattern::Constant:
                    std::copy(colour.begin(), colour.end(), p);
                    break;
                case Pattern::RepeatedRows:
                    if (y == 0 || rng() % 64 == 0)
                        randomPixel(p, 0);
                    else
                        std::copy(at(x, y - 1), at(x, y - 1) + bytes, p);
                    break;
                case Pattern::Diagonal: {
                    const long from = long(x) + shift;
                    if (y == 0 || from < 0 || from >= long(width))
                        randomPixel(p, 0);
                    else
                        std::copy(at(DWORD(from), y - 1), at(DWORD(from), y - 1) + bytes, p);
                    break;
                }
                case Pattern::Blocks:
                    for (DWORD b = 0; b < bytes; ++b)
                        p[b] = BYTE((x / 5) * 40 + (y / 3) * 90 + b * 7);
                    break;
                case Pattern::Period8:
                    if (x < 8)
                        randomPixel(p, 0);
                    else
                        std::copy(at(x - 8, y), at(x - 8, y) + bytes, p);
                    break;
                case Pattern::Gradient:
                    for (DWORD b = 0; b < bytes; ++b)
                        p[b] = BYTE(x * 3 + y * 2 + b * 50 + rng() % 3);
                    break;
            }
        }
    }
    return image;
}

void expectRoundTrip(const Image& image, const std::string& what) {
    zodutest::Encoded e = zodutest::encodeImage(image.pixels, image.width, image.height, image.bitsPerPixel);
    for (int n : e.lineResults)
        ASSERT_GE(n, 0) << what;
    ASSERT_GT(e.endResult, 0) << what;
    EXPECT_LE(e.stream.size(), zoduEncMaxOutputSize(image.width, image.height, image.bitsPerPixel)) << what;
    zodutest::Decoded d = zodutest::zoduDecode(e.stream, image.width, image.bitsPerPixel, image.height);
    ASSERT_EQ(d.error, "") << what;
    EXPECT_EQ(d.lines, image.height) << what;
    EXPECT_TRUE(d.pixels == image.pixels) << what;
}

struct Size {
    DWORD width;
    DWORD height;
};

class ZoduRoundTrip : public ::testing::TestWithParam<DWORD> {};

TEST_P(ZoduRoundTrip, StructuredImages) {
    const DWORD bitsPerPixel = GetParam();
    const Pattern patterns[] = {Pattern::Noise,        Pattern::FewValues, Pattern::Constant,
                                Pattern::RepeatedRows, Pattern::Diagonal,  Pattern::Blocks,
                                Pattern::Period8,      Pattern::Gradient};
    const Size sizes[] = {{1, 1}, {1, 9}, {2, 3}, {7, 4}, {8, 8}, {9, 5}, {33, 17}, {300, 40}};
    unsigned seed = 1;
    for (Pattern pattern : patterns)
        for (const Size& size : sizes) {
            const Image image = makeImage(pattern, size.width, size.height, bitsPerPixel, seed++);
            expectRoundTrip(image, "pattern " + std::to_string(int(pattern)) + ", " +
                                       std::to_string(size.width) + " x " + std::to_string(size.height));
        }
}

// Many small images of few values: runs over line ends, every list position and both
// tables turn up in all their orders.
TEST_P(ZoduRoundTrip, ManySmallRandomImages) {
    const DWORD bitsPerPixel = GetParam();
    std::mt19937 rng(GetParam());
    for (unsigned i = 0; i < 2000; ++i) {
        const DWORD width = 1 + rng() % 12;
        const DWORD height = 1 + rng() % 6;
        const Image image =
            makeImage(i % 3 == 0 ? Pattern::Diagonal : Pattern::FewValues, width, height, bitsPerPixel, i);
        expectRoundTrip(image, "image " + std::to_string(i));
        if (HasFatalFailure())
            return;
    }
}

// A run over several whole lines longer than one chunk, written at the next line and at
// the end.
TEST_P(ZoduRoundTrip, RunsLongerThanAChunkOverLineEnds) {
    const DWORD bitsPerPixel = GetParam();
    Image image = makeImage(Pattern::Constant, 9000, 7, bitsPerPixel, 3);
    const DWORD bytes = zodutest::feedBytes(bitsPerPixel);
    image.pixels[size_t(9000) * 4 * bytes + 17] ^= 0x5A; // breaks the run in line 5
    expectRoundTrip(image, "constant");
}

INSTANTIATE_TEST_SUITE_P(Depths, ZoduRoundTrip, ::testing::Values(8u, 24u, 32u),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return std::to_string(info.param) + "bit";
                         });

} // namespace
