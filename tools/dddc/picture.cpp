/*
 * Builds a packed DIB from a picture object, and the file header that can stand before one.
 * picture_dib checks size and depth first, then parses the palette, then fills the pixel and mask
 * rows in memory, and writes bytes only after all of that has passed. The palette has to come
 * before the pixels because each index is checked against its length. bitmap_file_header works
 * from the finished bytes alone, so it can also take a DIB that was not made here.
 */
#include "picture.h"

#include <string>
#include <vector>

namespace dddc {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelsPerMetre = 2835; // 72 dpi

// Rounds a row up to whole 32-bit words. Nine pixels of 4 bits are 36 bits: (36 + 31) / 32 = 2
// words, so 8 bytes.
size_t row_bytes(uint32_t width, uint32_t bitCount) {
    return ((size_t(width) * bitCount + 31) / 32) * 4;
}

// Value of `digits` hex digits at s[at]; -1 when they are not hex.
long hex_run(const std::string& s, size_t at, size_t digits) {
    long v = 0;
    // There is no bounds check here: the callers compare the string's length before they call.
    // With at most six digits a valid value is never negative, so -1 stays free as the error
    // result.
    for (size_t i = 0; i < digits; ++i) {
        int d = hex_digit(s[at + i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Bits are only ever added, so
// the row must start out zeroed.
void set_bit(Bytes& row, size_t x) {
    row[x / 8] |= uint8_t(0x80 >> (x % 8));
}

} // namespace

Bytes picture_dib(const Node& picture, bool icon) {
    if (icon)
        picture.only({"width", "height", "bitCount", "palette", "rows", "mask"});
    else
        picture.only({"width", "height", "bitCount", "palette", "rows"});
    // The limit of 1024 also bounds the sums below: the widest row is 3072 bytes, so the size of
    // the whole image fits easily in 32 bits.
    uint32_t width = uint32_t(picture.need("width").number(1, 1024));
    uint32_t height = uint32_t(picture.need("height").number(1, 1024));
    Node bc = picture.need("bitCount");
    uint32_t bitCount = bc.u16();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        bc.fail("bitCount is 1, 4, 8 or 24");

    std::vector<uint32_t> palette;
    if (bitCount <= 8) {
        Node pal = picture.need("palette");
        // A palette may be shorter than the depth allows. Five colours at 4 bits are accepted, and
        // pixel values 5 to 15 are then refused below.
        if (pal.size() == 0 || pal.size() > (size_t(1) << bitCount))
            pal.fail("the palette holds 1 to " + std::to_string(1u << bitCount) + " colours");
        for (size_t i = 0; i < pal.size(); ++i) {
            Node c = pal.at(i);
            std::string s = c.text();
            // The length test must come first, since hex_run reads exactly six characters.
            long rgb = s.size() == 6 ? hex_run(s, 0, 6) : -1;
            if (rgb < 0)
                c.fail("a colour is six hex digits \"rrggbb\"");
            palette.push_back(uint32_t(rgb));
        }
    } else if (picture.has("palette")) {
        picture.need("palette").fail("a 24-bit picture has no palette");
    }

    Node rows = picture.need("rows");
    if (rows.size() != height)
        rows.fail("the picture has " + std::to_string(height) + " rows");
    const size_t digitsPerPixel = bitCount == 1 ? 1 : bitCount == 4 ? 1 : bitCount == 8 ? 2 : 6;
    const size_t stride = row_bytes(width, bitCount);
    // Zero filling matters twice: the 1-bit and 4-bit cases OR into the row, and the padding bytes
    // are never written again.
    std::vector<Bytes> bits(height, Bytes(stride, 0));
    for (uint32_t y = 0; y < height; ++y) {
        Node r = rows.at(y);
        std::string s = r.text();
        if (s.size() != size_t(width) * digitsPerPixel)
            r.fail("a row holds " + std::to_string(width) + " pixels of " + std::to_string(digitsPerPixel) +
                   " digit(s)");
        // Source row 0 is the top of the picture and lands in the last stored row.
        Bytes& row = bits[height - 1 - y]; // bottom-up
        for (uint32_t x = 0; x < width; ++x) {
            long v = hex_run(s, x * digitsPerPixel, digitsPerPixel);
            // One hex digit can hold up to 15, so a 1-bit picture needs the extra test for values
            // above 1.
            if (v < 0 || (bitCount == 1 && v > 1))
                r.fail("pixel " + std::to_string(x) + " is not a valid digit");
            if (bitCount <= 8 && size_t(v) >= palette.size())
                r.fail("pixel " + std::to_string(x) + " indexes past the palette");
            switch (bitCount) {
                case 1:
                    if (v)
                        set_bit(row, x);
                    break;
                case 4:
                    // Even pixels take the high nibble: the digits "a3" become the byte 0xA3.
                    row[x / 2] |= uint8_t(x % 2 ? v : v << 4);
                    break;
                case 8:
                    row[x] = uint8_t(v);
                    break;
                default:
                    // Writing the low byte first turns "ff8000" into 00 80 FF.
                    kav_put_le(row, x * 3, 3, uint32_t(v)); // blue, green, red
                    break;
            }
        }
    }

    const size_t maskStride = row_bytes(width, 1);
    std::vector<Bytes> mask;
    if (icon) {
        // Without a "mask" member these rows stay zero, which makes the whole icon opaque.
        mask.assign(height, Bytes(maskStride, 0));
        if (std::optional<Node> m = picture.find("mask")) {
            if (m->size() != height)
                m->fail("the mask has " + std::to_string(height) + " rows");
            for (uint32_t y = 0; y < height; ++y) {
                Node r = m->at(y);
                std::string s = r.text();
                if (s.size() != width)
                    r.fail("a mask row holds " + std::to_string(width) + " digits 0 or 1");
                for (uint32_t x = 0; x < width; ++x) {
                    if (s[x] == '1')
                        set_bit(mask[height - 1 - y], x);
                    else if (s[x] != '0')
                        r.fail("a mask row holds the digits 0 and 1");
                }
            }
        }
    }

    // For a 32 x 32 icon of 4 bits this is 16 * 32 + 4 * 32 = 640 bytes, colour bits and mask
    // together.
    const uint32_t imageSize = uint32_t(stride * height + (icon ? maskStride * height : 0));
    Bytes dib;
    kav_append_u32le(dib, kInfoHeaderSize);
    kav_append_u32le(dib, width);
    kav_append_u32le(dib, icon ? height * 2 : height);
    kav_append_u16le(dib, 1); // planes
    kav_append_u16le(dib, bitCount);
    kav_append_u32le(dib, 0); // BI_RGB
    kav_append_u32le(dib, imageSize);
    kav_append_u32le(dib, kPixelsPerMetre);
    kav_append_u32le(dib, kPixelsPerMetre);
    // The colour count lands at offset 32, where bitmap_file_header reads it back to find the
    // start of the bits. It is 0 for 24-bit pictures.
    kav_append_u32le(dib, uint32_t(palette.size()));
    kav_append_u32le(dib, 0);
    for (uint32_t rgb : palette)
        kav_append_u32le(dib, rgb & 0xFFFFFF); // blue, green, red, 0
    for (const Bytes& row : bits)
        put_bytes(dib, row);
    for (const Bytes& row : mask)
        put_bytes(dib, row);
    return dib;
}

Bytes bitmap_file_header(const Bytes& dib) {
    // The bits start after the info header and the colour table that it announces.
    uint32_t offBits = uint32_t(kBitmapFileHeaderSize + dib.size());
    // The end of the DIB remains the offset when the data is shorter than an info header or when
    // the computed place lies beyond the end.
    if (dib.size() >= kInfoHeaderSize) {
        uint32_t headerSize = 0, compression = 0, used = 0;
        uint16_t bitCount = 0;
        kav_get_u32le(dib, 0, &headerSize);
        kav_get_u16le(dib, 14, &bitCount);
        kav_get_u32le(dib, 16, &compression);
        kav_get_u32le(dib, 32, &used);
        // A stored count of 0 means a full palette up to 8 bits: at 8 bits with a 40-byte header
        // the bits start at 14 + 40 + 1024 = 1078.
        uint64_t colours = used ? used : bitCount <= 8 ? (uint64_t(1) << bitCount) : 0;
        // The sum is done in 64 bits so that a huge header size or colour count cannot wrap round
        // and pass the test below.
        uint64_t off =
            kBitmapFileHeaderSize + uint64_t(headerSize) + colours * 4 + (compression == 3 ? 12 : 0);
        if (off <= kBitmapFileHeaderSize + dib.size())
            offBits = uint32_t(off);
    }
    Bytes h;
    put_u8(h, 'B');
    put_u8(h, 'M');
    kav_append_u32le(h, uint32_t(kBitmapFileHeaderSize + dib.size()));
    kav_append_u16le(h, 0);
    kav_append_u16le(h, 0);
    kav_append_u32le(h, offBits);
    return h;
}

} // namespace dddc
