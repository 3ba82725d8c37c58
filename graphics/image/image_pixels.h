// Reading an application's bitmap for the image records: the checks that keep every
// read inside the bitmap, the colour translation of its pixels, and the row shapes the
// records carry (one-bit rows shifted to the first pixel, indexed rows, 24-bit rows of
// blue, green, red).
#pragma once

#include <cstdint>

#include "devdata.h"
#include "winapi/engine.h"

// A bitmap surface whose rows were checked to lie inside its bits.
struct ImageBitmap {
    const BYTE* scan0; // row 0, the top row
    int64_t delta;     // bytes from a row to the next (negative: bottom-up in memory)
    LONG cx, cy;
    ULONG bpp;
    const BYTE* row(LONG y) const { return scan0 + int64_t(y) * delta; }
};
// TRUE for a bitmap of a known format whose cy rows of cx pixels all lie inside its
// bits (when the surface tells where they are); FALSE for anything else.
BOOL ImageBitmap_Check(const SURFOBJ* surface, ImageBitmap* out);

// The device colour (0x00RRGGBB, blue in the low byte) of a source colour. Without a
// translation the colour is taken as a device colour.
ULONG XlateColor(XLATEOBJ* xlate, ULONG colour);

// How the rows of a 16-, 24- or 32-bit source become 24-bit rows.
#define IMAGE_XLATE_NONE 0   // 24 bits, identity: the bytes as they are
#define IMAGE_XLATE_COPY32 1 // 32 bits, identity: three of the four bytes
#define IMAGE_XLATE_SWAP 2   // red and blue exchanged
#define IMAGE_XLATE_PIXEL 3  // every pixel through the translation
ULONG CheckXlateObj(XLATEOBJ* xlate, ULONG bpp);

// bits bits of src starting at bit shift (0..7) of its first byte, moved to the top of
// out ((bits + 7) / 8 bytes). Reads no byte past the last one holding those bits; the
// unused low bits of the last byte become 0.
void ShiftLeft(const BYTE* src, ULONG shift, ULONG bits, BYTE* out);

// The pixel at x of a row of a bitmap of bpp bits.
ULONG ImagePixel(const BYTE* row, ULONG bpp, LONG x);

// Row y of the bitmap from pixel x, w pixels: as packed bits of the source depth
// (1, 4, 8 bits), shifted to byte alignment.
void ImageRow_Indexed(const ImageBitmap& bm, LONG x, LONG y, ULONG w, BYTE* out);
// As 24-bit blue, green, red (16, 24, 32 bits) in the given mode of CheckXlateObj.
void ImageRow_To24(const ImageBitmap& bm, LONG x, LONG y, ULONG w, XLATEOBJ* xlate, ULONG mode, BYTE* out);

// TRUE when every pixel of the w x h part at (x, y) is black or white after colour
// translation (one-bit sources: both palette entries).
BOOL ImagePart_IsBlackWhite(const ImageBitmap& bm, LONG x, LONG y, ULONG w, ULONG h, XLATEOBJ* xlate);
// Row y of a source that is not one-bit as one bit a pixel: 1 where the translated
// colour is white, 0 elsewhere.
void XlateColorAndXbppTo1bppForRop184(const ImageBitmap& bm, LONG x, LONG y, ULONG w, XLATEOBJ* xlate,
                                      BYTE* out);

// Zeroed engine memory that goes with the scope; data is NULL when the engine refused.
struct ImageBuffer {
    BYTE* data = nullptr;
    explicit ImageBuffer(uint64_t bytes);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
};
