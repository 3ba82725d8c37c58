// The compression library's MMR and delta-row output through its exports, decoded by
// libtiff's Group 4 decoder and by the delta-row reference decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "delta_row_decoder.h"
#include "g4_oracle.h"
#include "qdcmp.h"

namespace {

// Builds one-bit bitmaps from pixel rules or seeded noise, compresses each through one whole
// handle lifetime, and compares what an independent decoder returns with the input. Both codecs
// run over the same cases(), but MMR codes pixels, so the expected rows have their padding
// cleared, while delta rows code whole bytes, so the padding must come back as well. Two tests
// with literal bytes pin the encoding itself, which a round trip does not fix. The last test makes
// the calls in the wrong order and expects refusals that leave the handle usable.
struct Bitmap {
    uint32_t width, lines;
    std::vector<uint8_t> bits;
    uint32_t bytesPerLine() const { return (width + 7) / 8; }
    // The same rows with the bits past the width cleared, as a decoder gives them.
    std::vector<uint8_t> withoutPadding() const {
        std::vector<uint8_t> out = bits;
        // Width 13 uses 5 bits of its last byte: 0xFF << 3 cut to a byte is 0xF8, which keeps
        // those five. A width that is a multiple of 8 must skip this, since a shift by 8 would
        // give a mask of 0 and wipe real pixels.
        if (width % 8 != 0)
            for (uint32_t y = 0; y < lines; ++y)
                out[size_t(y) * bytesPerLine() + bytesPerLine() - 1] &= uint8_t(0xFF << (8 - width % 8));
        return out;
    }
};

// Pixels by a rule of (x, y); the padding bits are set, which no coder may read.
template <class Rule> Bitmap make(uint32_t width, uint32_t lines, Rule black) {
    Bitmap b{width, lines, std::vector<uint8_t>(size_t((width + 7) / 8) * lines, 0)};
    // x runs on through the padding, and x >= width is tested before the rule, so a rule never
    // sees a column outside the bitmap. randomBitmap relies on that, as its rule indexes an array
    // by x.
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < b.bytesPerLine() * 8; ++x)
            if (x >= width || black(x, y))
                b.bits[size_t(y) * b.bytesPerLine() + x / 8] |= uint8_t(0x80 >> (x % 8));
    return b;
}

Bitmap randomBitmap(uint32_t width, uint32_t lines, double density, unsigned seed) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution coin(density);
    // Runs rather than lone pixels: each pixel keeps its left neighbour's colour unless the coin says.
    std::vector<uint8_t> state(size_t(width) * lines);
    // density is the chance that the colour changes from one pixel to the next, so 0.02 gives runs
    // of about 50 pixels and 0.5 gives independent pixels. The first pixel of a row has no left
    // neighbour and takes the coin itself.
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < width; ++x)
            state[size_t(y) * width + x] =
                uint8_t(x > 0 ? state[size_t(y) * width + x - 1] ^ coin(gen) : coin(gen));
    return make(width, lines, [&](uint32_t x, uint32_t y) { return state[size_t(y) * width + x] != 0; });
}

// Takes a bitmap through load, init, compress, get, finish and free. The size is known only after
// qdcmp_CompressBitmap, so the output buffer is made between that call and qdcmp_GetBitmap.
std::vector<uint8_t> compress(int kind, const Bitmap& b) {
    QDCHANDLE h = qdcmp_LoadCompress();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(qdcmp_InitBitmap(h, kind, b.width, b.lines, b.bytesPerLine()), 0);
    uint32_t size = 0;
    EXPECT_EQ(qdcmp_CompressBitmap(h, b.bits.data(), b.lines, &size), 0);
    // One byte more than reported, holding a marker: a copy that runs past the size changes
    // out[size]. The marker is cut off again before the data are returned.
    std::vector<uint8_t> out(size + 1, 0xCC);
    EXPECT_EQ(qdcmp_GetBitmap(h, out.data()), 0);
    EXPECT_EQ(out[size], 0xCC) << "GetBitmap copies exactly the size reported";
    out.resize(size);
    EXPECT_EQ(qdcmp_FinishBitmap(h), 0);
    EXPECT_EQ(qdcmp_FreeCompress(h), 0);
    return out;
}

struct Case {
    std::string name;
    Bitmap bitmap;
};

// Group 4's vertical codes reach 3 pixels either way: the diagonal moves 1 per row and stays
// within them, while the blocks move 7 and do not. The 6000-pixel rows hold runs of 3000, 2900 and
// 5998, longer than one make-up code (at most 2560) can state.
std::vector<Case> cases() {
    return {
        {"white", make(64, 4, [](uint32_t, uint32_t) { return false; })},
        {"black", make(64, 4, [](uint32_t, uint32_t) { return true; })},
        {"one pixel wide", make(1, 9, [](uint32_t, uint32_t y) { return y % 3 == 0; })},
        {"padding of a 13-pixel row", make(13, 5, [](uint32_t x, uint32_t y) { return (x + y) % 4 == 0; })},
        {"checkerboard", make(40, 40, [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; })},
        {"stripes", make(100, 20, [](uint32_t x, uint32_t) { return x / 5 % 2 == 0; })},
        {"diagonal (vertical modes)", make(64, 64, [](uint32_t x, uint32_t y) { return x >= y; })},
        {"shifted blocks (pass and horizontal)",
         make(200, 30, [](uint32_t x, uint32_t y) { return (x + 7 * y) % 50 < 10; })},
        {"runs past 2560 of both colours",
         make(6000, 3, [](uint32_t x, uint32_t y) { return y == 1 ? x >= 2 : x >= 3000 && x < 5900; })},
        {"sparse", randomBitmap(333, 50, 0.02, 1)},
        {"busy", randomBitmap(257, 40, 0.4, 2)},
        {"noise", randomBitmap(64, 64, 0.5, 3)},
    };
}

TEST(MmrOutput, DecodesWithGroup4ToTheInputBits) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> coded = compress(QDCMP_KIND_MMR, c.bitmap);
        const auto decoded = kavtest::decodeG4(coded, c.bitmap.width, c.bitmap.lines);
        // ASSERT rather than EXPECT, because the next line dereferences the optional; a failure
        // here ends the test and leaves the later cases unrun.
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.bitmap.withoutPadding());
    }
}

TEST(MmrOutput, WhiteLineIsOneVerticalCodeThenEofbMsbFirst) {
    // V0 "1", EOL EOL "000000000001 000000000001", zero bits to the byte.
    const Bitmap white = make(8, 1, [](uint32_t, uint32_t) { return false; });
    // The 25 code bits 1 000000000001 000000000001 split into 10000000 00001000 00000000 1, and
    // seven zero bits fill the last byte.
    EXPECT_EQ(compress(QDCMP_KIND_MMR, white), (std::vector<uint8_t>{0x80, 0x08, 0x00, 0x80}));
}

TEST(DeltaRowOutput, DecodesToTheInputRows) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> coded = compress(QDCMP_KIND_DELTA_ROW, c.bitmap);
        const auto decoded = kavtest::decodeDeltaRows(coded, c.bitmap.bytesPerLine(), c.bitmap.lines);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.bitmap.bits) << "delta rows keep whole bytes";
    }
}

TEST(DeltaRowOutput, GoldenBytes) {
    // Row 0 against zeros: bytes 1-4 differ with a gap of 1 (merged); row 1 equals row 0;
    // row 2 changes byte 5 only.
    Bitmap b{48, 3, {0, 1, 0, 2, 3, 0, 0, 1, 0, 2, 3, 0, 0, 1, 0, 2, 3, 9}};
    EXPECT_EQ(compress(QDCMP_KIND_DELTA_ROW, b),
              (std::vector<uint8_t>{1, 1, 4, 1, 0, 2, 3, /* row 1 */ 0, /* row 2 */ 1, 5, 1, 9}));
}

TEST(CompressionLibrary, RefusesCallsOutOfOrderAndBadBitmaps) {
    QDCHANDLE h = qdcmp_LoadCompress();
    ASSERT_NE(h, nullptr);
    uint32_t size = 0;
    uint8_t bits[4] = {};
    EXPECT_NE(qdcmp_CompressBitmap(h, bits, 1, &size), 0) << "no bitmap begun";
    EXPECT_NE(qdcmp_GetBitmap(h, bits), 0);
    EXPECT_NE(qdcmp_FinishBitmap(h), 0);
    EXPECT_NE(qdcmp_InitBitmap(h, 3, 8, 1, 1), 0) << "unknown kind";
    // Nine pixels need two bytes, and the call offers one byte per line.
    EXPECT_NE(qdcmp_InitBitmap(h, QDCMP_KIND_MMR, 9, 1, 1), 0) << "a row too short for its pixels";
    // The same handle must still accept a good bitmap after the refused calls above.
    ASSERT_EQ(qdcmp_InitBitmap(h, QDCMP_KIND_MMR, 8, 2, 1), 0);
    EXPECT_NE(qdcmp_CompressBitmap(h, bits, 3, &size), 0) << "more lines than begun";
    EXPECT_NE(qdcmp_GetBitmap(h, bits), 0) << "nothing compressed yet";
    EXPECT_EQ(qdcmp_FinishBitmap(h), 0);
    EXPECT_EQ(qdcmp_FreeCompress(h), 0);
}

} // namespace
