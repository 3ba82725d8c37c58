// The image records drawn by the renderer's image drawer onto a small raster: hand-made
// records read by the KELPO reader, each compression of each colour kind, the matrix's
// placement, palettes, masks and their polarity, and the records it cannot draw.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_codecs.h"
#include "compress/zodu_encoder.h"
#include "kelpo_images.h"
#include "support/kelpo_bytes.h"
#include "kelpo_reader.h"

namespace {

using kavtest::K;

// Each value goes through char, so 128 to 255 keep their bit pattern even where char is signed,
// and zero bytes stay in the string because it is built by length.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

std::string str(const std::vector<uint8_t>& v) {
    return {v.begin(), v.end()};
}

// An image record: CQ, or Cq when `floats`.
struct Image {
    // Needed for fractional placements: the CQ form cuts each value with int(), so a 0.5 in the
    // matrix would be written as 0.
    bool floats = false;
    double x = 0, y = 0;
    // Takes page to image, measured from x, y: a pixel at page px reads image column m[0] * (px -
    // x) + m[4] when m[2] is 0. A factor of 0.5 therefore doubles the size on the page.
    std::array<double, 6> m{1, 0, 0, 1, 0, 0};
    int w = 0, h = 0;
    std::string mask{};
    // The bit value that leaves the page as it was; pixels whose mask bit is the other value are
    // drawn. Written only when there is a mask.
    int maskZero = 0;
    int kind = 4;
    std::string palette{};
    int bits = 8;
    int method = 1;
    std::string data{};

    // Puts the fields in reading order. The mask and data lengths stand in the header, and the
    // bytes themselves follow at the end, mask first, so the last two raw() calls must not be
    // swapped.
    std::string record() const {
        K k;
        k.raw(floats ? "Cq" : "CQ");
        for (double v : {x, y, m[0], m[1], m[2], m[3], m[4], m[5]})
            floats ? k.f32(float(v)) : k.i16(int(v));
        k.i16(w).i16(h);
        if (mask.empty())
            k.u8(1);
        else
            k.u8(2).u8(unsigned(maskZero)).u32(uint32_t(mask.size()));
        k.u8(2).u8(unsigned(kind));
        // Only kinds 8 to 11 carry their palette in the record; for another kind, such as 15, a
        // palette set in the struct is not written.
        if (kind >= 8 && kind <= 11)
            k.u8(8).i16(int(palette.size())).u16(unsigned(palette.size())).raw(palette);
        k.u8(1).u8(unsigned(bits)).u8(unsigned(method)).u32(uint32_t(data.size()));
        return k.raw(mask).raw(data).b;
    }
};

std::string av(int kind, int id, const std::string& palette) {
    return K().raw("AV").u8(unsigned(kind)).u8(8).i16(id).u16(unsigned(palette.size())).raw(palette).b;
}

// rows holds 1 bit a pixel, the leftmost in the top bit, each row filled up to whole bytes: a
// width of 9 takes 2 bytes a row.
std::string cp(int x, int y, int w, int h, int invert, const std::string& rows) {
    K k;
    k.raw("CP").i16(x).i16(y).i16(w).i16(h).u8(unsigned(invert));
    for (int v : {1, 0, 0, 1, 0, 0})
        k.i16(v);
    return k.u32(uint32_t(rows.size())).raw(rows).b;
}

// Pixels, blue, green, red as the image stage stores them.
const std::string kRed = bytes({0, 0, 255}), kBlue = bytes({255, 0, 0}), kGreen = bytes({0, 255, 0});
// A 2 x 2 picture, red and blue over blue and red, in 12 bytes: rows follow each other without
// padding. Its two rows differ, so swapped rows or columns show up.
const std::string kRedBlueBlueRed = kRed + kBlue + kBlue + kRed;

// Codes one row at a time, each call appending at total with what is left of the buffer, then adds
// what the terminate call writes and cuts the buffer to the bytes used. Rows must fill whole
// bytes, as the stride is a plain division: 2 pixels of 24 bits give 6.
std::string zodu(const std::string& pixels, uint32_t w, uint32_t h, uint32_t bitsPerPixel) {
    std::vector<uint8_t> out(zoduEncMaxOutputSize(w, h, bitsPerPixel));
    ZoduEncoder* e = zoduEncInit(w, h, bitsPerPixel);
    size_t total = 0;
    const size_t stride = size_t(w) * bitsPerPixel / 8;
    for (uint32_t y = 0; y < h; ++y)
        total += size_t(zoduEncLine(e, reinterpret_cast<const BYTE*>(pixels.data()) + y * stride,
                                    out.data() + total, DWORD(out.size() - total)));
    total += size_t(zoduEncTerminate(e, out.data() + total, DWORD(out.size() - total)));
    out.resize(total);
    return str(out);
}

std::string mmr(const std::string& rows, uint32_t w, uint32_t h) {
    return str(qdcmp::encodeMMR({reinterpret_cast<const uint8_t*>(rows.data()), w, h, (w + 7) / 8}));
}
std::string deltaRows(const std::string& rows, uint32_t w, uint32_t h) {
    return str(qdcmp::encodeDeltaRows({reinterpret_cast<const uint8_t*>(rows.data()), w, h, (w + 7) / 8}));
}

// Baseline JPEG of the samples as given (1 or 3 a pixel), as the spooler side codes them.
std::string jpeg(const std::string& samples, int w, int h, int components) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer itself and sets out and size for good only in
    // jpeg_finish_compress, so neither may be read before that.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    // Must be set before jpeg_set_defaults, which picks the file's colour space from it. Samples
    // stored blue, green, red are still called RGB here, so a decoder asked for RGB returns them
    // in the stored order.
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 83, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row =
            reinterpret_cast<JSAMPROW>(const_cast<char*>(samples.data())) + size_t(y) * w * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copies by length, since JPEG data contain zero bytes, and before the free below:
    // jpeg_destroy_compress does not release the memory destination's buffer.
    std::string s(reinterpret_cast<char*>(out), size);
    free(out);
    return s;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

constexpr int kWidth = 8, kHeight = 4;

// What each letter of a picture stands for; the raster starts yellow, the brush is blue.
uint32_t colourOf(char c) {
    switch (c) {
        case 'W':
            return 0xFFFFFF;
        case 'K':
            return 0x000000;
        case 'R':
            return 0xFF0000;
        case 'B':
            return 0x0000FF;
        case 'G':
            return 0x00FF00;
        case 'g':
            return 0x7F7F7F; // ink 128
        case 'D':
            return 0x404040;
        // The dot in the pictures ends here: yellow, a pixel that no record touched.
        default:
            return 0xFFFF00;
    }
}

struct Drawn {
    std::vector<uint32_t> pixels;
    std::vector<std::string> why; // of the records not drawn
};

// Draws the records in order on a fresh raster, each with its own cairo state.
Drawn draw(const std::string& records) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 0);
    cairo_paint(cr);
    // Without this, edges could blend with the yellow ground, and the exact comparisons of the
    // pictures would fail.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 0, 0, 1);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(records.data()), records.size());
    kavkelpo::Reader reader(data, kavkelpo::Content::PageStore);
    // One drawer serves the whole run of records, so a palette sent by AV can reach a later image;
    // each call of draw() starts with a new one, so nothing passes between cases.
    kavkelpo::ImageDrawer drawer;
    kavkelpo::Item item;
    Drawn d;
    kavkelpo::Reader::Result r;
    while ((r = reader.next(item)) == kavkelpo::Reader::Result::Item) {
        std::string why;
        cairo_save(cr);
        // An AV record paints nothing but must return true as well, or its reason would land in
        // the list that the drawing test expects empty.
        if (!drawer.draw(item, data, cr, why))
            d.why.push_back(why);
        cairo_restore(cr);
    }
    // The loop stops at the first result that is not an item; any result but End means the
    // hand-made bytes were not read to their end.
    EXPECT_EQ(r, kavkelpo::Reader::Result::End) << reader.fault();
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* p = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t v;
            std::memcpy(&v, p + y * stride + x * 4, 4);
            // The top byte of an RGB24 pixel is undefined and is cut off before comparing.
            d.pixels.push_back(v & 0xFFFFFF);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return d;
}

struct Case {
    const char* name;
    std::string records;
    std::vector<std::string> picture; // kHeight rows of kWidth letters
    int tolerance = 0;                // per channel
};

std::vector<Case> cases() {
    const std::string rbbr = kRedBlueBlueRed;
    // 8 x 2 pixels of 1 bit: index 1 at x 0, 3 and 7 of the first row, 1 and 6 of the second.
    const std::string oneBit = bytes({0x91, 0x42});
    // Two entries of three bytes: index 0 is white, index 1 red.
    const std::string whiteRed = repeat(bytes({255}), 3) + kRed;
    const std::vector<std::string> oneBitPicture = {"RWWRWWWR", "WRWWWWRW", "........", "........"};
    Image colour{.x = 1, .y = 1, .w = 2, .h = 2, .data = rbbr};
    // Page column 4 has its centre at 4.5, and (4.5 - 2) * 0.5 = 1.25 falls in image column 1, so
    // each image pixel covers two page pixels each way.
    Image scaled{.floats = true, .x = 2, .m = {0.5, 0, 0, 0.5, 0, 0}, .w = 2, .h = 2, .data = rbbr};
    Image turned{.m = {0, 1, 1, 0, 0, 0}, .w = 2, .h = 1, .data = kRed + kBlue};
    // Page column 3 reads -(3.5 - 4) = 0.5, the red pixel, and column 2 reads 1.5, the blue one,
    // so the image runs leftwards from x 4.
    Image mirrored{.x = 4, .m = {-1, 0, 0, 1, 0, 0}, .w = 2, .h = 1, .data = kRed + kBlue};
    // With x 1 and dx 1, page column 0 reads (0.5 - 1) + 1 = 0.5, so the image starts at column 0
    // instead of 1.
    Image shifted{.x = 1, .y = 1, .m = {1, 0, 0, 1, 1, 0}, .w = 2, .h = 2, .data = rbbr};
    // Ink runs against light: 0 is white, 255 black, and 128 becomes 255 - 128 = 127, the 0x7F of
    // letter g.
    Image grey{.w = 3, .h = 1, .kind = 3, .data = bytes({0, 255, 128})};
    Image palette1{.w = 8, .h = 2, .kind = 11, .palette = whiteRed, .bits = 1, .data = oneBit};
    // The high half of each byte comes first, giving indexes 0, 1, 2 and 15. Index 15 lies past
    // the three entries, and the picture expects black for it.
    Image palette4{
        .w = 4, .h = 1, .kind = 10, .palette = bytes({0, 255, 128}), .bits = 4, .data = bytes({0x01, 0x2F})};
    Image sent = palette1;
    sent.kind = 15;
    sent.palette.clear();
    Image mmrImage = palette1;
    mmrImage.method = 6, mmrImage.data = mmr(oneBit, 8, 2);
    Image deltaImage = palette1;
    deltaImage.method = 7, deltaImage.data = deltaRows(oneBit, 8, 2);
    Image zoduColour = colour;
    zoduColour.method = 8, zoduColour.data = zodu(rbbr, 2, 2, 24);
    Image zoduGrey = grey;
    zoduGrey.method = 8, zoduGrey.data = zodu(grey.data, 3, 1, 8);
    Image zoduIndex{.w = 3,
                    .h = 1,
                    .kind = 11,
                    .palette = kRed + kGreen + kBlue,
                    .bits = 8,
                    .method = 8,
                    .data = zodu(bytes({2, 1, 0}), 3, 1, 8)};
    Image jpegColour{.w = 8, .h = 4, .kind = 5, .method = 4, .data = jpeg(repeat(kRed, 32), 8, 4, 3)};
    // Same kind as the colour JPEG; only the component count inside the data differs. The value
    // 0x40 comes out as light, where raw grey would take it as ink.
    Image jpegGrey{.w = 8, .h = 4, .kind = 5, .method = 4, .data = jpeg(repeat(bytes({0x40}), 32), 8, 4, 1)};
    Image masked = colour;
    // Row 0 has its 1 bit at column 0 and row 1 at column 1, so the two red pixels are kept and
    // the blue ones masked out.
    masked.mask = bytes({0x80, 0x40});
    Image maskedOther = masked;
    maskedOther.maskZero = 1;
    // In the case of two AV records the second has ink 255 at index 0 and ink 0 at index 1, which
    // turns the 1 bits white on black. In the inverted CP case the low four bits of each byte are
    // 0 too, but lie past the width of 4 and must not paint.
    return {
        {"colour, whole matrix", colour.record(), {"........", ".RB.....", ".BR.....", "........"}},
        {"scaled up by two, float form", scaled.record(), {"..RRBB..", "..RRBB..", "..BBRR..", "..BBRR.."}},
        {"m21 takes page y to image x", turned.record(), {"R.......", "B.......", "........", "........"}},
        {"a mirrored target lies left of x",
         mirrored.record(),
         {"..BR....", "........", "........", "........"}},
        {"dx moves the image space", shifted.record(), {"........", "RB......", "BR......", "........"}},
        {"grey is ink", grey.record(), {"WKg.....", "........", "........", "........"}},
        {"palette of 1 bit, colour entries", palette1.record(), oneBitPicture},
        {"palette of 4 bits, grey entries of ink",
         palette4.record(),
         {"WKgK....", "........", "........", "........"}},
        {"kind 15 takes the palette of AV", av(11, 2, whiteRed) + sent.record(), oneBitPicture},
        {"the latest AV counts",
         av(11, 2, whiteRed) + av(10, 3, bytes({255, 0})) + sent.record(),
         {"WKKWKKKW", "KWKKKKWK", "........", "........"}},
        {"MMR", mmrImage.record(), oneBitPicture},
        {"delta rows", deltaImage.record(), oneBitPicture},
        {"ZODU colour", zoduColour.record(), {"........", ".RB.....", ".BR.....", "........"}},
        {"ZODU grey", zoduGrey.record(), {"WKg.....", "........", "........", "........"}},
        {"ZODU palette indexes", zoduIndex.record(), {"BGR.....", "........", "........", "........"}},
        {"JPEG colour: stored blue, green, red as its components",
         jpegColour.record(),
         {"RRRRRRRR", "RRRRRRRR", "RRRRRRRR", "RRRRRRRR"},
         4},
        {"JPEG grey holds light", jpegGrey.record(), {"DDDDDDDD", "DDDDDDDD", "DDDDDDDD", "DDDDDDDD"}, 4},
        {"mask: bits of mask_zero 0 leave the page",
         masked.record(),
         {"........", ".R......", "..R.....", "........"}},
        {"mask: bits of mask_zero 1 leave the page",
         maskedOther.record(),
         {"........", "..B.....", ".B......", "........"}},
        {"CP paints the brush where bits are 1",
         cp(1, 0, 4, 2, 0, bytes({0xA0, 0x50})),
         {".B.B....", "..B.B...", "........", "........"}},
        {"CP inverted paints where bits are 0",
         cp(1, 0, 4, 2, 1, bytes({0xA0, 0x50})),
         {"..B.B...", ".B.B....", "........", "........"}},
    };
}

TEST(ImageDrawer, DrawsEachKindAndPlacement) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Drawn d = draw(c.records);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(d.why.empty()) << d.why.front();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t want = colourOf(c.picture[size_t(y)][size_t(x)]),
                               got = d.pixels[size_t(y * kWidth + x)];
                bool near = true;
                // Channels are compared one by one, since a difference of whole pixel values would
                // mix them. With a tolerance of 0 this is an exact match.
                for (int shift : {0, 8, 16})
                    near = near &&
                           std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)) <= c.tolerance;
                EXPECT_TRUE(near) << "at " << x << ", " << y << ": " << std::hex << got << " for " << want;
            }
    }
}

// Each record departs from a drawable one, and the reason must contain the given words, so a
// refusal on other grounds fails the test too.
TEST(ImageDrawer, RefusesWhatItCannotDraw) {
    Image raw{.w = 2, .h = 2, .data = kRedBlueBlueRed};
    Image shortData = raw;
    shortData.data.pop_back();
    Image unknownMethod = raw;
    unknownMethod.method = 3;
    Image singular = raw;
    singular.m = {0, 0, 0, 0, 0, 0};
    Image jpegSize{.w = 4, .h = 4, .kind = 5, .method = 4, .data = jpeg(repeat(kRed, 32), 8, 4, 3)};
    Image jpegTorn = jpegSize;
    // The width goes back to 8 to agree with the JPEG, so that the cut data and not the size is
    // the reason given.
    jpegTorn.w = 8, jpegTorn.data.resize(jpegTorn.data.size() / 2);
    Image zoduTorn = raw;
    zoduTorn.method = 8, zoduTorn.data = zodu(kRedBlueBlueRed, 2, 2, 24).substr(0, 2);
    // Two bytes are enough for 8 x 2 pixels of 1 bit, which leaves the absent palette as the only
    // obstacle.
    Image noPalette{.w = 8, .h = 2, .kind = 15, .bits = 1, .data = bytes({0x91, 0x42})};
    Image unknownKind = raw;
    unknownKind.kind = 7;
    Image mmrDeep = raw;
    // The data stay raw pixels: the reason expected is the depth of 24 bits, not a failure to
    // decode them.
    mmrDeep.method = 6;
    Image jpegSparse = jpegSize;
    // The JPEG is still 8 x 4, so its size is wrong as well; the expected words require the check
    // of byte count against pixels to come first.
    jpegSparse.w = jpegSparse.h = 2000;
    Image huge = raw;
    // The largest size the signed 16-bit fields can hold, over a thousand million pixels. The 12
    // data bytes are also too few, yet the pixel limit must be what is reported.
    huge.w = huge.h = 32767;
    Image shortMask = raw;
    shortMask.mask = bytes({0x80});
    const struct {
        const char* name;
        std::string record;
        const char* why;
    } cases[] = {
        {"data shorter than the pixels", shortData.record(), "image data hold 11 bytes"},
        {"unknown method", unknownMethod.record(), "unknown compression method 3"},
        {"matrix of no inverse", singular.record(), "cannot be inverted"},
        {"JPEG of another size", jpegSize.record(), "JPEG of 8 x 4"},
        {"JPEG cut short", jpegTorn.record(), "JPEG: "},
        {"ZODU cut short", zoduTorn.record(), "ZODU data end"},
        {"kind 15 before any AV", noPalette.record(), "before any palette"},
        {"unknown colour kind", unknownKind.record(), "unknown colour kind 7"},
        {"MMR of 24-bit pixels", mmrDeep.record(), "MMR data of 24 bits"},
        {"mask shorter than the image", shortMask.record(), "mask holds 1 bytes"},
        {"JPEG too short for its pixels", jpegSparse.record(), " bytes for 2000 x 2000 pixels"},
        {"more pixels than a page", huge.record(), "image of 32767 x 32767 pixels"},
        {"CP mask shorter than its size", cp(0, 0, 9, 2, 0, bytes({1, 2, 3})), "mask holds 3 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = draw(c.record);
        // An assertion rather than an expectation, because the next line reads why[0]; a failure
        // here ends the test and skips the remaining cases.
        ASSERT_EQ(d.why.size(), 1u);
        EXPECT_NE(d.why[0].find(c.why), std::string::npos) << d.why[0];
        // A refused record must leave the raster wholly yellow, so a fault found halfway may not
        // leave part of an image behind.
        for (uint32_t p : d.pixels)
            EXPECT_EQ(p, 0xFFFF00u) << "nothing is drawn";
    }
}

} // namespace
