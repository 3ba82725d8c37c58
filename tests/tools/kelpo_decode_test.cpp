// The renderer's decoders against the system's own encoders: MMR and delta rows of the
// compression library, ZODU of the spooler side. Every image of a table comes back
// exactly; truncated and damaged data are refused with a reason, never read past.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bitmap_codecs.h"
#include "compress/zodu_encoder.h"
#include "kelpo_decode.h"

namespace {

// One-bit test picture, packed the way both bitmap encoders are given it here: rows from the top,
// each starting on a fresh byte. The same object supplies the encoder's input, the size passed to
// the decoder and the expected output, so the tests compare against `bits` or, for MMR, against
// its padding-free copy.
struct Bitmap {
    std::string name;
    uint32_t width, lines;
    // A set bit is a black pixel and the top bit of a byte is its leftmost pixel; the size is
    // bytesPerLine() times `lines`.
    std::vector<uint8_t> bits;
    uint32_t bytesPerLine() const { return (width + 7) / 8; }
    // The rows with the bits past the width cleared, as the MMR decoder gives them.
    std::vector<uint8_t> withoutPadding() const {
        std::vector<uint8_t> out = bits;
        // A width that fills its last byte has no padding and needs no mask. For 13 pixels, 13 % 8
        // is 5, so the mask is 0xFF << 3, cut to 0xF8: the five left pixels of the last byte stay
        // and the three padding bits go.
        if (width % 8 != 0)
            for (uint32_t y = 0; y < lines; ++y)
                out[size_t(y) * bytesPerLine() + bytesPerLine() - 1] &= uint8_t(0xFF << (8 - width % 8));
        return out;
    }
};

// Pixels by a rule; the padding bits are set, which MMR must not code.
Bitmap bitmap(std::string name, uint32_t width, uint32_t lines,
              const std::function<bool(uint32_t, uint32_t)>& black) {
    // The width is rounded up to whole bytes: 13 pixels and 5 lines give 2 * 5 = 10 bytes, all
    // white until the loop sets bits.
    Bitmap b{std::move(name), width, lines, std::vector<uint8_t>(size_t((width + 7) / 8) * lines, 0)};
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < b.bytesPerLine() * 8; ++x)
            if (x >= width || black(x, y))
                b.bits[size_t(y) * b.bytesPerLine() + x / 8] |= uint8_t(0x80 >> (x % 8));
    return b;
}

// Picture of random runs. `density` is the chance that a pixel differs from its left neighbour,
// not the share of black: 0.02 gives long runs, 0.5 independent pixels. The fixed seed repeats the
// same picture on each run of the same build.
Bitmap noise(std::string name, uint32_t width, uint32_t lines, double density, unsigned seed) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution coin(density);
    std::vector<uint8_t> state(size_t(width) * lines);
    // The first pixel of a row has no left neighbour and is compared with white, so no run carries
    // over from the row above.
    for (size_t i = 0; i < state.size(); ++i)
        state[i] = uint8_t((i % width != 0 ? state[i - 1] : 0) ^ coin(gen));
    // `state` has no entries for padding. This lookup relies on bitmap() testing x >= width before
    // it calls the rule; otherwise x would run into the next row, and past the end on the last
    // one.
    return bitmap(std::move(name), width, lines,
                  [&](uint32_t x, uint32_t y) { return state[size_t(y) * width + x] != 0; });
}

// The bitmaps both round-trip tests run through. The order matters: other tests take entry 6, the
// shifted blocks of 200 by 30, by its index, so new entries belong at the end.
std::vector<Bitmap> bitmaps() {
    return {
        bitmap("all white", 64, 4, [](uint32_t, uint32_t) { return false; }),
        bitmap("all black", 64, 4, [](uint32_t, uint32_t) { return true; }),
        bitmap("one pixel wide", 1, 9, [](uint32_t, uint32_t y) { return y % 3 == 0; }),
        bitmap("13 pixels, padding bits set", 13, 5, [](uint32_t x, uint32_t y) { return (x + y) % 4 == 0; }),
        bitmap("checkerboard", 40, 40, [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; }),
        bitmap("diagonal: vertical modes", 64, 64, [](uint32_t x, uint32_t y) { return x >= y; }),
        bitmap("shifted blocks: pass and horizontal modes", 200, 30,
               [](uint32_t x, uint32_t y) { return (x + 7 * y) % 50 < 10; }),
        bitmap("runs past 2560 of both colours", 6000, 3,
               [](uint32_t x, uint32_t y) { return y == 1 ? x >= 2 : x >= 3000 && x < 5900; }),
        bitmap("black edge at the line end", 17, 4, [](uint32_t x, uint32_t y) { return x == 16 || x == y; }),
        noise("sparse", 333, 50, 0.02, 1),
        noise("busy", 257, 40, 0.4, 2),
        noise("noise", 64, 64, 0.5, 3),
    };
}

std::vector<uint8_t> mmr(const Bitmap& b) {
    return qdcmp::encodeMMR({b.bits.data(), b.width, b.lines, b.bytesPerLine()});
}
std::vector<uint8_t> deltaRows(const Bitmap& b) {
    return qdcmp::encodeDeltaRows({b.bits.data(), b.width, b.lines, b.bytesPerLine()});
}

TEST(DecodeMmr, GivesBackEveryBitmapOfTheEncoder) {
    for (const Bitmap& b : bitmaps()) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> rows;
        std::string why;
        ASSERT_TRUE(kavkelpo::decode_mmr(mmr(b), b.width, b.lines, b.bytesPerLine(), rows, why)) << why;
        // The encoder was handed set padding bits, but the decoder must return them cleared, so
        // comparing with `bits` itself would fail for widths such as 13 or 333.
        EXPECT_EQ(rows, b.withoutPadding());
    }
}

TEST(DecodeDeltaRow, GivesBackEveryBitmapOfTheEncoder) {
    for (const Bitmap& b : bitmaps()) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> rows;
        std::string why;
        ASSERT_TRUE(kavkelpo::decode_delta_row(deltaRows(b), b.lines, b.bytesPerLine(), rows, why)) << why;
        EXPECT_EQ(rows, b.bits) << "whole bytes, padding included";
    }
}

TEST(DecodeBitmaps, ExamplesOfTheCompressionPage) {
    std::vector<uint8_t> rows;
    std::string why;
    // The bits are 1, then 000000000001 twice, then seven fill bits: one vertical code that keeps
    // the blank line above the first row, then EOFB. The row is therefore white.
    ASSERT_TRUE(kavkelpo::decode_mmr(std::vector<uint8_t>{0x80, 0x08, 0x00, 0x80}, 8, 1, 1, rows, why))
        << why;
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x00}));
    // Each row is a count of runs, then for each run the bytes to skip, its length and its bytes;
    // all else is kept from the row above, zeros for the first. Row 0 has one run: skip 1, take
    // the 4 bytes 1, 0, 2, 3. Row 1 has no runs and repeats row 0. Row 2 skips 5 and replaces one
    // byte with 9.
    const std::vector<uint8_t> coded{1, 1, 4, 1, 0, 2, 3, 0, 1, 5, 1, 9};
    ASSERT_TRUE(kavkelpo::decode_delta_row(coded, 3, 6, rows, why)) << why;
    EXPECT_EQ(rows, (std::vector<uint8_t>{0, 1, 0, 2, 3, 0, 0, 1, 0, 2, 3, 0, 0, 1, 0, 2, 3, 9}));
}

struct Image {
    std::string name;
    uint32_t width, height, bitsPerPixel;
    std::vector<uint8_t> pixels; // 1, 3 or 4 bytes a pixel
};

// Fills an image byte by byte from a rule of x, y and the byte's place in the pixel. Rows follow
// each other without padding: at 24 bits and width 40, pixel (2, 1) starts at (40 + 2) * 3 = 126.
// zodu() computes its stride on the same layout.
Image image(std::string name, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
            const std::function<uint8_t(uint32_t, uint32_t, uint32_t)>& byte) {
    const uint32_t bytes = bitsPerPixel / 8;
    Image im{std::move(name), width, height, bitsPerPixel,
             std::vector<uint8_t>(size_t(width) * height * bytes)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < bytes; ++c)
                im.pixels[(size_t(y) * width + x) * bytes + c] = byte(x, y, c);
    return im;
}

// The images for the ZODU round trip, at 8, 24 and 32 bits. RefuseTruncatedData picks entry 10,
// the 257 by 3 one with large differences, by its index, so the order must hold.
std::vector<Image> images() {
    std::mt19937 gen(7);
    std::vector<uint8_t> random(1 << 20);
    for (uint8_t& v : random)
        v = uint8_t(gen());
    // Noise as a fixed function of the position, so a pixel has the same value however often or in
    // whatever order it is asked for.
    auto r = [random](uint32_t x, uint32_t y, uint32_t c) {
        return random[(x * 131 + y * 977 + c * 17) % random.size()];
    };
    return {
        image("8-bit all white", 40, 6, 8, [](uint32_t, uint32_t, uint32_t) { return 0; }),
        image("24-bit all white: the fill value", 40, 6, 24,
              [](uint32_t, uint32_t, uint32_t) { return 0xFF; }),
        image("24-bit all black", 40, 6, 24, [](uint32_t, uint32_t, uint32_t) { return 0; }),
        image("8-bit one pixel wide", 1, 30, 8,
              [](uint32_t, uint32_t y, uint32_t) { return uint8_t(y / 4 * 40); }),
        image("24-bit one pixel wide", 1, 30, 24,
              [](uint32_t, uint32_t y, uint32_t c) { return uint8_t(y * 9 + c); }),
        image("8-bit run past 17057 in one line", 40000, 2, 8,
              [](uint32_t x, uint32_t y, uint32_t) { return uint8_t(x < 39000 || y == 1 ? 7 : x); }),
        image("24-bit run across many lines", 9000, 5, 24,
              [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(y == 4 && x > 8000 ? x + c : 0x30); }),
        image("32-bit runs across lines, references above", 300, 12, 32,
              [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t((x + y) / 3 * 5 + c); }),
        image("8-bit noise then flat: both tables", 64, 40, 8,
              [r](uint32_t x, uint32_t y, uint32_t c) { return y / 10 % 2 == 0 ? r(x, y, c) : uint8_t(y); }),
        image("24-bit noise then flat: both tables", 64, 40, 24,
              [r](uint32_t x, uint32_t y, uint32_t c) {
                  // Bands of ten lines alternate: 0 to 9 and 20 to 29 are noise, the others steps
                  // of eight equal pixels.
                  return y / 10 % 2 == 0 ? r(x, y, c) : uint8_t(x / 8);
              }),
        image("8-bit large differences of both signs", 257, 3, 8,
              [](uint32_t x, uint32_t, uint32_t) { return uint8_t(x % 2 == 0 ? x : 255 - x); }),
        image("24-bit gradient", 129, 33, 24,
              [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * (c + 1) + y); }),
        image("8-bit eight to the left", 96, 8, 8,
              [](uint32_t x, uint32_t y, uint32_t) { return uint8_t((x % 8) * 30 + y); }),
    };
}

// Runs the encoder in its required order: init, each line from the top, terminate. The checks are
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> zodu(const Image& im) {
    const uint64_t most = zoduEncMaxOutputSize(im.width, im.height, im.bitsPerPixel);
    EXPECT_GT(most, 0u);
    std::vector<uint8_t> out(most);
    ZoduEncoder* encoder = zoduEncInit(im.width, im.height, im.bitsPerPixel);
    EXPECT_NE(encoder, nullptr);
    const size_t stride = size_t(im.width) * (im.bitsPerPixel / 8);
    size_t total = 0;
    for (uint32_t y = 0; y < im.height; ++y) {
        const int n =
            zoduEncLine(encoder, im.pixels.data() + y * stride, out.data() + total, DWORD(most - total));
        EXPECT_GE(n, 0);
        total += size_t(n);
    }
    const int end = zoduEncTerminate(encoder, out.data() + total, DWORD(most - total));
    EXPECT_GT(end, 0);
    // Cuts the buffer from the upper bound to the bytes really written. With the slack left on,
    // the longer "truncated" pieces of RefuseTruncatedData would still hold the whole stream.
    out.resize(total + size_t(end));
    return out;
}

TEST(DecodeZodu, GivesBackEveryImageOfTheEncoder) {
    for (const Image& im : images()) {
        SCOPED_TRACE(im.name);
        std::vector<uint8_t> pixels;
        std::string why;
        ASSERT_TRUE(kavkelpo::decode_zodu(zodu(im), im.width, im.height, im.bitsPerPixel, pixels, why))
            << why;
        EXPECT_EQ(pixels, im.pixels);
    }
}

// Every shorter piece of the data is refused: each format ends with a code that the
// last byte holds (EOFB, the ZODU end code, the last delta row).
TEST(Decoders, RefuseTruncatedData) {
    const Bitmap b = bitmaps()[6];
    const std::vector<uint8_t> m = mmr(b), d = deltaRows(b);
    const Image im = images()[10];
    const std::vector<uint8_t> z = zodu(im);
    std::vector<uint8_t> out;
    // Starts at 0, so empty data must be refused as well, and stops one byte short of the complete
    // stream.
    for (size_t n = 0; n < m.size(); ++n) {
        // Fresh for each length, so that a reason left by an earlier call cannot satisfy the check
        // below.
        std::string why;
        EXPECT_FALSE(kavkelpo::decode_mmr({m.data(), n}, b.width, b.lines, b.bytesPerLine(), out, why)) << n;
        EXPECT_FALSE(why.empty());
    }
    for (size_t n = 0; n < d.size(); ++n) {
        std::string why;
        EXPECT_FALSE(kavkelpo::decode_delta_row({d.data(), n}, b.lines, b.bytesPerLine(), out, why)) << n;
        EXPECT_FALSE(why.empty());
    }
    for (size_t n = 0; n < z.size(); ++n) {
        std::string why;
        EXPECT_FALSE(kavkelpo::decode_zodu({z.data(), n}, im.width, im.height, im.bitsPerPixel, out, why))
            << n;
        EXPECT_FALSE(why.empty());
    }
}

// ZODU codes from their bit strings, the last byte completed with 1-bits.
std::vector<uint8_t> pack(const std::string& bits) {
    std::vector<uint8_t> out;
    int used = 0;
    for (char c : bits) {
        if (c == ' ')
            continue;
        if (used % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= uint8_t(0x80 >> (used % 8));
        ++used;
    }
    // A full last byte must be skipped: the shift would be 0 and set all eight of its bits. The
    // test also keeps back() away from an empty vector.
    if (used % 8 != 0)
        out.back() |= uint8_t(0xFF >> (used % 8));
    return out;
}

TEST(Decoders, RefuseDamagedData) {
    struct Case {
        // Also an input: for ZODU the sixth character chooses the depth, so a name starting "ZODU
        // 2" is decoded at 24 bits and other ZODU names at 8.
        const char* name;
        int format; // 0 MMR, 1 delta row, 2 ZODU
        std::vector<uint8_t> data;
        // The width is in pixels, for delta rows too: 32 stands for rows of 4 bytes.
        uint32_t width, lines;
        // A part of the expected reason, so that a stream refused for some other fault fails the
        // test.
        const char* why;
    };
    // Some of the numbers: {0x38, ...} is horizontal mode 001 and white code 1100, a run of 5 in a
    // line of 4. 0xFF is eight vertical codes, enough for the eight lines but with no EOFB. The
    // delta run {1, 3, 2, 7, 7} skips 3 and writes 2 bytes, reaching 5 in a row of 4. Four 0xFF
    // and 0x7F make a varint of 35 one-bits.
    const Case cases[] = {
        {"MMR extension code", 0, {0x02, 0x00, 0x00}, 8, 1, "bad MMR mode code"},
        {"MMR VR3 past the line end",
         0,
         {0x06, 0x00, 0x10, 0x01, 0x00},
         2,
         1,
         "vertical mode leaves the line"},
        {"MMR white run longer than the line", 0, {0x38, 0x00, 0x00}, 4, 1, "passes the line end"},
        {"MMR EOFB after one of two lines", 0, {0x80, 0x08, 0x00, 0x80}, 8, 2, "before the last line"},
        {"MMR lines without EOFB", 0, {0xFF}, 8, 8, "EOFB"},
        {"delta row run past the row", 1, {1, 3, 2, 7, 7}, 32, 1, "passes the row"},
        {"delta row run of no bytes", 1, {1, 0, 0}, 32, 1, "passes the row"},
        {"delta row varint past 32 bits", 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 32, 1, "bad run count"},
        {"delta row bytes after the last row", 1, {0, 0}, 32, 1, "after the last row"},
        // A difference, a run of 1 (s becomes 1), then symbol 5: position 6 does not exist.
        {"ZODU run position 6", 2, pack("10 000 0 00 11110 00 11111 111"), 8, 1, "bad ZODU run symbol"},
        {"ZODU escape 11 0", 2, pack("0 010 11111 110"), 2, 1, "bad ZODU escape"},
        {"ZODU end before the last line", 2, pack("0 10110 11111 111"), 8, 2, "before the last line"},
        {"ZODU run past the last line", 2, pack("0 110 0000 11111 111"), 8, 1, "passes the last line"},
        {"ZODU 24-bit difference cut short", 2, pack("10 000 001"), 4, 1, "end inside a difference"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out;
        std::string why;
        bool ok = true;
        if (c.format == 0)
            ok = kavkelpo::decode_mmr(c.data, c.width, c.lines, (c.width + 7) / 8, out, why);
        else if (c.format == 1)
            ok = kavkelpo::decode_delta_row(c.data, c.lines, c.width / 8, out, why);
        else
            ok = kavkelpo::decode_zodu(c.data, c.width, c.lines, c.name[5] == '2' ? 24 : 8, out, why);
        EXPECT_FALSE(ok);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // Lines decoded before the damage was met must not be handed out either.
        EXPECT_TRUE(out.empty());
    }
}

// Whatever one flipped bit does to a stream, the decoders answer without reading past
// the data (the sanitizers watch) and give a reason when they refuse.
TEST(Decoders, AnswerEveryOneBitDamage) {
    const Bitmap b = bitmaps()[6];
    // Kept small because the whole stream is decoded once for each of its bits.
    const Image im = image("small noise and flat lines", 24, 12, 8, [](uint32_t x, uint32_t y, uint32_t) {
        return uint8_t(y % 4 < 2 ? (x * 37 + y * 11) % 256 : y);
    });
    const std::vector<uint8_t> streams[3] = {mmr(b), deltaRows(b), zodu(im)};
    for (int format = 0; format < 3; ++format) {
        for (size_t bit = 0; bit < streams[format].size() * 8; ++bit) {
            // A new copy each time, so that exactly one bit differs from the good stream.
            std::vector<uint8_t> data = streams[format];
            // Counts from the top bit of each byte: bit 9 flips 0x40 in byte 1.
            data[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
            std::vector<uint8_t> out;
            std::string why;
            bool ok;
            if (format == 0)
                ok = kavkelpo::decode_mmr(data, b.width, b.lines, b.bytesPerLine(), out, why);
            else if (format == 1)
                ok = kavkelpo::decode_delta_row(data, b.lines, b.bytesPerLine(), out, why);
            else
                ok = kavkelpo::decode_zodu(data, im.width, im.height, im.bitsPerPixel, out, why);
            // Success is allowed, since a flipped bit can give another valid stream, for instance
            // a changed literal byte in a delta row.
            if (!ok) {
                EXPECT_FALSE(why.empty()) << format << " " << bit;
            }
        }
    }
}

TEST(Decoders, RefuseSizesTheDataCannotHold) {
    std::vector<uint8_t> out;
    std::string why;
    // About 12.9 billion bytes of pixels are claimed for a single byte of data.
    EXPECT_FALSE(kavkelpo::decode_zodu(std::vector<uint8_t>{0xFF}, 65535, 65535, 24, out, why));
    EXPECT_FALSE(kavkelpo::decode_zodu(std::vector<uint8_t>{0xFF}, 100, 1, 16, out, why));
    // Even the shortest MMR line takes one bit, so 8 bits cannot hold 100 lines.
    EXPECT_FALSE(kavkelpo::decode_mmr(std::vector<uint8_t>{0x80}, 8, 100, 1, out, why));
    // Nine pixels need two bytes a row, and the caller offers one.
    EXPECT_FALSE(kavkelpo::decode_mmr(std::vector<uint8_t>{0x80}, 9, 1, 1, out, why)) << "rows too short";
    // Each delta row has at least its run count, so two rows need two bytes.
    EXPECT_FALSE(kavkelpo::decode_delta_row(std::vector<uint8_t>{0}, 2, 1, out, why));
}

} // namespace
