// Bitmap checks, colour translation and row shapes of the image records.
#include "image/image_pixels.h"

#include <algorithm>
#include <cstring>

#include "pdev/kernel_services.h"

namespace {

// Engine allocation tag of image buffers, "Dpsi" in memory order.
constexpr ULONG kTagImage = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('i') << 24;

// Also serves as the mask that keeps the 24 colour bits and drops the fourth byte of a 32-bit
// pixel.
constexpr ULONG kWhite = 0xFFFFFF;

// Exchanges the low and the third byte and drops the top one: 0x112233 becomes 0x332211. Applied
// twice it gives back the 24-bit value, so one function serves both directions.
ULONG l_swapRedBlue(ULONG c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

void l_put24(BYTE* out, ULONG c) {
    out[0] = BYTE(c);
    out[1] = BYTE(c >> 8);
    out[2] = BYTE(c >> 16);
}

} // namespace

// Measures the rows as byte offsets from row 0 and compares that range with pvBits and cjBits. out
// is written only on success, so a caller must not read it after FALSE.
BOOL ImageBitmap_Check(const SURFOBJ* surface, ImageBitmap* out) {
    if (surface == nullptr || surface->iType != STYPE_BITMAP || surface->pvScan0 == nullptr)
        return FALSE;
    const ULONG bpp = ConvertBpp(surface->iBitmapFormat);
    const LONG cx = surface->sizlBitmap.cx, cy = surface->sizlBitmap.cy;
    if (bpp == 0 || cx <= 0 || cy <= 0)
        return FALSE;
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The 64-bit
    // product cannot overflow for a large cx.
    const int64_t rowBytes = (int64_t(cx) * bpp + 7) / 8;
    const int64_t delta = surface->lDelta;
    // Rows that overlap are refused. A single row may have any delta, since nothing steps by it.
    if ((delta < 0 ? -delta : delta) < rowBytes && cy > 1)
        return FALSE;
    // The lowest and the highest byte the rows reach, against the surface's bits.
    const int64_t span = delta * (int64_t(cy) - 1);
    const auto scan0 = reinterpret_cast<uintptr_t>(surface->pvScan0);
    // Both are relative to scan0. Three bottom-up rows of 6 bytes with delta -8 give span -16, low
    // -16 and high 6, so 22 bytes starting 16 below scan0.
    const int64_t low = std::min<int64_t>(0, span), high = std::max<int64_t>(0, span) + rowBytes;
    // Keeps the subtraction for first from wrapping below address zero.
    if (low < 0 && uint64_t(-low) > scan0)
        return FALSE;
    if (surface->pvBits != nullptr) {
        const auto bits = reinterpret_cast<uintptr_t>(surface->pvBits);
        const uint64_t first = scan0 - uint64_t(-low);
        // The order matters: first - bits is unsigned and would wrap if first lay below bits.
        if (first < bits || first - bits + uint64_t(high - low) > surface->cjBits)
            return FALSE;
    } else if (surface->cjBits != 0) {
        // A size without an address is contradictory. With both absent there is no range to
        // compare with, and the surface is accepted.
        return FALSE;
    }
    *out = ImageBitmap{static_cast<const BYTE*>(surface->pvScan0), delta, cx, cy, bpp};
    return TRUE;
}

// Tries the cheap answers first and asks the engine only when neither a table nor the plain red
// and blue exchange applies.
ULONG XlateColor(XLATEOBJ* xlate, ULONG colour) {
    if (xlate == nullptr || (xlate->flXlate & XO_TRIVIAL) != 0)
        return colour & kWhite;
    // An index past the end of the table becomes black instead of reading beyond pulXlate.
    if ((xlate->flXlate & XO_TABLE) != 0 && xlate->pulXlate != nullptr)
        return colour < xlate->cEntries ? xlate->pulXlate[colour] & kWhite : 0;
    if (xlate->iSrcType == PAL_RGB && xlate->iDstType == PAL_BGR)
        return l_swapRedBlue(colour);
    return XLATEOBJ_iXlate(xlate, colour) & kWhite;
}

// Picks the cheapest mode that gives the same colours as XlateColor on each pixel. 16-bit pixels
// have no separate colour bytes to move, so they go through the translation.
ULONG CheckXlateObj(XLATEOBJ* xlate, ULONG bpp) {
    if (bpp == 16)
        return IMAGE_XLATE_PIXEL;
    const bool identity =
        xlate == nullptr || (xlate->flXlate & XO_TRIVIAL) != 0 ||
        ((xlate->flXlate & XO_TABLE) == 0 && xlate->iSrcType == PAL_BGR && xlate->iDstType == PAL_BGR);
    if (identity)
        return bpp == 32 ? IMAGE_XLATE_COPY32 : IMAGE_XLATE_NONE;
    // Both directions share one mode because the exchange is its own inverse. A table rules it
    // out, as its entries may hold other colours.
    if ((xlate->flXlate & XO_TABLE) == 0 && ((xlate->iSrcType == PAL_RGB && xlate->iDstType == PAL_BGR) ||
                                             (xlate->iSrcType == PAL_BGR && xlate->iDstType == PAL_RGB)))
        return IMAGE_XLATE_SWAP;
    return IMAGE_XLATE_PIXEL;
}

void ShiftLeft(const BYTE* src, ULONG shift, ULONG bits, BYTE* out) {
    const ULONG outBytes = (bits + 7) / 8;
    // Without this, shift 0 and bits 0 would make the unsigned shift + bits - 1 below wrap.
    if (outBytes == 0)
        return;
    // The last source byte that holds wanted bits. For shift 3 and bits 10 it is 12 / 8 = 1, so
    // the second output byte is built from src[1] alone and src[2] is not read.
    const ULONG lastIn = (shift + bits - 1) / 8;
    for (ULONG i = 0; i < outBytes; ++i) {
        BYTE b = BYTE(src[i] << shift);
        if (shift != 0 && i + 1 <= lastIn)
            b |= BYTE(src[i + 1] >> (8 - shift));
        out[i] = b;
    }
    // With 10 bits the last byte keeps its top 2, mask 0xC0.
    if (bits % 8 != 0)
        out[outBytes - 1] &= BYTE(0xFF << (8 - bits % 8));
}

// The leftmost pixel sits in the highest bits: at 1 bit, x = 5 is bit 2 of byte 0. A 32-bit pixel
// keeps its fourth byte, so callers mask it where only colour counts. x is not checked here.
ULONG ImagePixel(const BYTE* row, ULONG bpp, LONG x) {
    switch (bpp) {
        case 1:
            return row[x / 8] >> (7 - x % 8) & 1;
        case 4:
            return row[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0xF;
        case 8:
            return row[x];
        case 16:
            return ULONG(row[2 * size_t(x)]) | ULONG(row[2 * size_t(x) + 1]) << 8;
        case 24: {
            const BYTE* p = row + 3 * size_t(x);
            return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16;
        }
        default: {
            const BYTE* p = row + 4 * size_t(x);
            return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24;
        }
    }
}

void ImageRow_Indexed(const ImageBitmap& bm, LONG x, LONG y, ULONG w, BYTE* out) {
    // At 4 bits, x = 3 is bit 12: byte 1 with a shift of 4.
    const uint64_t bit = uint64_t(x) * bm.bpp;
    ShiftLeft(bm.row(y) + bit / 8, ULONG(bit % 8), w * bm.bpp, out);
}

// mode must come from CheckXlateObj for the same translation and depth, because the byte path does
// not look at xlate. out needs 3 * w bytes.
void ImageRow_To24(const ImageBitmap& bm, LONG x, LONG y, ULONG w, XLATEOBJ* xlate, ULONG mode, BYTE* out) {
    const BYTE* row = bm.row(y);
    // Rows of 24 or 32 bits that need no colour lookup move by bytes: the same values the
    // pixel loop below gives.
    if ((bm.bpp == 24 || bm.bpp == 32) && mode != IMAGE_XLATE_PIXEL) {
        const size_t step = bm.bpp / 8;
        const BYTE* in = row + size_t(x) * step;
        const bool swap = mode == IMAGE_XLATE_SWAP;
        if (step == 3 && !swap) {
            std::memcpy(out, in, 3 * size_t(w));
            return;
        }
        for (ULONG i = 0; i < w; ++i, in += step, out += 3) {
            out[0] = in[swap ? 2 : 0];
            out[1] = in[1];
            out[2] = in[swap ? 0 : 2];
        }
        return;
    }
    // With a mode from CheckXlateObj, 16-, 24- and 32-bit rows get here only as IMAGE_XLATE_PIXEL;
    // the other modes have returned above.
    for (ULONG i = 0; i < w; ++i) {
        const ULONG pixel = ImagePixel(row, bm.bpp, LONG(x + i));
        ULONG c;
        switch (mode) {
            case IMAGE_XLATE_NONE:
            case IMAGE_XLATE_COPY32:
                c = pixel & kWhite;
                break;
            case IMAGE_XLATE_SWAP:
                c = l_swapRedBlue(pixel & kWhite);
                break;
            default:
                c = XlateColor(xlate, pixel);
                break;
        }
        l_put24(out + 3 * size_t(i), c);
    }
}

BOOL ImagePart_IsBlackWhite(const ImageBitmap& bm, LONG x, LONG y, ULONG w, ULONG h, XLATEOBJ* xlate) {
    auto blackWhite = [](ULONG c) { return c == 0 || c == kWhite; };
    // Judged by the two palette entries without reading pixels, so an unused coloured entry still
    // gives FALSE.
    if (bm.bpp == 1)
        return blackWhite(XlateColor(xlate, 0)) && blackWhite(XlateColor(xlate, 1));
    // Indexed sources through their palette, looked up once per entry.
    BYTE entryOk[256] = {};
    if (bm.bpp <= 8)
        for (ULONG i = 0; i < (1u << bm.bpp); ++i)
            entryOk[i] = blackWhite(XlateColor(xlate, i)) ? 1 : 0;
    // IMAGE_XLATE_SWAP needs no exchange in the test below: black and white stay the same when red
    // and blue change places.
    const ULONG mode = bm.bpp > 8 ? CheckXlateObj(xlate, bm.bpp) : IMAGE_XLATE_PIXEL;
    for (ULONG r = 0; r < h; ++r) {
        const BYTE* row = bm.row(LONG(y + r));
        for (ULONG i = 0; i < w; ++i) {
            const ULONG pixel = ImagePixel(row, bm.bpp, LONG(x + i));
            if (bm.bpp <= 8) {
                if (!entryOk[pixel])
                    return FALSE;
            } else if (!blackWhite(mode == IMAGE_XLATE_PIXEL ? XlateColor(xlate, pixel) : pixel & kWhite)) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

void XlateColorAndXbppTo1bppForRop184(const ImageBitmap& bm, LONG x, LONG y, ULONG w, XLATEOBJ* xlate,
                                      BYTE* out) {
    const BYTE* row = bm.row(y);
    const ULONG mode = bm.bpp > 8 ? CheckXlateObj(xlate, bm.bpp) : IMAGE_XLATE_PIXEL;
    // The loop only sets bits, so the row has to start as zeros, including the unused low bits of
    // its last byte.
    std::fill(out, out + (w + 7) / 8, BYTE(0));
    for (ULONG i = 0; i < w; ++i) {
        const ULONG pixel = ImagePixel(row, bm.bpp, LONG(x + i));
        ULONG c;
        if (mode == IMAGE_XLATE_PIXEL)
            c = XlateColor(xlate, pixel);
        else if (mode == IMAGE_XLATE_SWAP)
            c = l_swapRedBlue(pixel & kWhite);
        else
            c = pixel & kWhite;
        // The leftmost pixel goes to the highest bit: i = 10 sets 0x20 in byte 1.
        if (c == kWhite)
            out[i / 8] |= BYTE(0x80 >> (i % 8));
    }
}

// A size of 0 or one too large for the engine's 32-bit count leaves data NULL, the same sign as a
// refused allocation. Without the limit, the cast would cut 0x100000010 down to 16 bytes.
ImageBuffer::ImageBuffer(uint64_t bytes) {
    if (bytes != 0 && bytes <= 0xFFFFFFF0ull)
        data = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), kTagImage));
}

ImageBuffer::~ImageBuffer() {
    if (data != nullptr)
        EngFreeMem(data);
}
