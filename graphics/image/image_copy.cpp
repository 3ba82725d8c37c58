// The source copy of the bit-block calls: the source part is cut to the bitmap (and to
// the mask), then goes as a one-bit mask painted with a solid brush (CP/Cp) or as an
// image (CQ/Cq), lowered to the target resolution when that is asked for.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/image_output.h"
#include "image/image_pixels.h"
#include "image/reso_conversion.h"
#include "pdev/drawing_state.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "stream_writers/drawing_writers.h"
#include "stream_writers/output_buffer.h"

namespace {

// The image setting that says whether four-bit data go as they are.
constexpr WORD kImageSampleSetting = 330;
// The rows of an image go to the output in writes of about this many bytes: a few large
// writes to the spool file instead of one or more a row. Whole rows of it make at least
// 64 KiB, which the output buffer passes on in one call.
constexpr uint64_t kBatchBytes = uint64_t(128) << 10;

BOOL l_invalid() {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

RECTL l_normalised(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// The value derived from setting 330: 8 for 1, 4 for 2, else 1.
WORD l_sampleKind(DEVDATA* pdev) {
    const WORD setting = DDMS_GetWord(pdev, kImageSampleSetting);
    return setting == 1 ? 8 : setting == 2 ? 4 : 1;
}

// The copied part: source corner, size, and mask corner, cut to the bitmaps.
struct Part {
    LONG sx, sy, w, h, mx, my;
};

// CP/Cp: the source as one bit a pixel, 1 for white.
BOOL l_sendMask(DEVDATA* pdev, const ImageBitmap& src, XLATEOBJ* xlate, const Part& p, const POINTL& dest,
                const FLOATL matrix[6], DWORD rop) {
    const uint64_t rowBytes = (uint64_t(p.w) + 7) / 8;
    ImageBuffer rows(rowBytes * ULONG(p.h));
    if (rows.data == nullptr)
        return FALSE;
    BYTE invert = (rop & 0xFF) == 0xB8 ? 1 : 0;
    for (LONG r = 0; r < p.h; ++r) {
        BYTE* out = rows.data + rowBytes * ULONG(r);
        if (src.bpp == 1)
            ImageRow_Indexed(src, p.sx, p.sy + r, ULONG(p.w), out);
        else
            XlateColorAndXbppTo1bppForRop184(src, p.sx, p.sy + r, ULONG(p.w), xlate, out);
    }
    // A one-bit source whose entry 0 is white carries white as 0.
    if (src.bpp == 1 && XlateColor(xlate, 0) != 0)
        invert ^= 1;
    TvkImageMask mask{dest, WORD(p.w), WORD(p.h), invert, {}, rows.data};
    std::memcpy(mask.matrix, matrix, sizeof mask.matrix);
    return tvk_drawimagemask(pdev, &mask);
}

// The source rows of an image as the record carries them, through the converter when
// there is one. The record's head goes first and then its rows a batch at a time, so that
// the image is never held whole a second time. FALSE when memory fails or the converter
// gives other than the announced rows (too few are made up with zero rows, so that the
// record keeps its length).
BOOL l_sendImage(DEVDATA* pdev, const ImageBitmap& src, const ImageBitmap* mask, XLATEOBJ* xlate,
                 const Part& p, const POINTL& dest, const FLOATL matrix[6], ResoConv* conv, ULONG outW,
                 ULONG outH) {
    TvkImage image{};
    image.dest = dest;
    std::memcpy(image.matrix, matrix, sizeof image.matrix);
    image.w = WORD(outW);
    image.h = WORD(outH);
    image.rotationFlag = pdev->pageControl.imageRotation;
    BYTE palette[3 * 256];
    const bool indexed = src.bpp <= 8;
    ULONG bitsOut = 24;
    if (indexed) {
        const ULONG entries = 1u << src.bpp;
        for (ULONG i = 0; i < entries; ++i) {
            const ULONG c = XlateColor(xlate, i);
            palette[3 * i] = BYTE(c);
            palette[3 * i + 1] = BYTE(c >> 8);
            palette[3 * i + 2] = BYTE(c >> 16);
        }
        image.colourKind = TVK_IMAGE_INDEXED;
        image.paletteEntries = WORD(entries);
        image.palette = palette;
        image.fourBitAsEight = src.bpp == 4 && l_sampleKind(pdev) != 1;
        image.bitsPerSample = BYTE(image.fourBitAsEight ? 8 : src.bpp);
        bitsOut = image.bitsPerSample;
    } else {
        image.colourKind = TVK_IMAGE_DIRECT;
        image.bitsPerSample = 8;
    }
    const uint64_t rowBytes = (uint64_t(bitsOut) * outW + 7) / 8;
    // Rows as the record carries them, as many as make kBatchBytes (one at least), written
    // together; and one source row as read, before expansion or conversion.
    const uint64_t batchRows = std::max<uint64_t>(1, kBatchBytes / std::max<uint64_t>(rowBytes, 1));
    ImageBuffer batch(rowBytes * batchRows);
    uint64_t held = 0;
    const auto writeHeld = [&] {
        const bool ok = held == 0 || pswrite(pdev, batch.data, DWORD(rowBytes * held));
        held = 0;
        return ok;
    };
    ImageBuffer sourceRow(indexed ? (uint64_t(src.bpp) * ULONG(p.w) + 7) / 8 : 3ull * ULONG(p.w));
    if (batch.data == nullptr || sourceRow.data == nullptr)
        return FALSE;
    ImageBuffer maskRows(mask != nullptr ? (uint64_t(p.w) + 7) / 8 * ULONG(p.h) : 0);
    if (mask != nullptr) {
        if (maskRows.data == nullptr)
            return FALSE;
        const uint64_t maskBytes = (uint64_t(p.w) + 7) / 8;
        for (LONG r = 0; r < p.h; ++r)
            ImageRow_Indexed(*mask, p.mx, p.my + r, ULONG(p.w), maskRows.data + maskBytes * ULONG(r));
        image.mask = maskRows.data;
    }
    if (!tvk_beginimagerows(pdev, &image))
        return FALSE;
    const ULONG mode = indexed ? 0 : CheckXlateObj(xlate, src.bpp);
    ULONG written = 0;
    // 24-bit rows that go as their bytes are, one after the other in the bitmap as the
    // record carries them: written from the bitmap a batch at a time, not copied first.
    const bool asTheyAre = !indexed && conv == nullptr && src.bpp == 24 && mode != IMAGE_XLATE_PIXEL &&
                           mode != IMAGE_XLATE_SWAP && outW == ULONG(p.w) && src.delta == int64_t(rowBytes);
    if (asTheyAre) {
        const ULONG rows = std::min(ULONG(p.h), outH);
        const BYTE* first = src.row(p.sy) + 3 * size_t(p.sx);
        while (written < rows) {
            const ULONG n = ULONG(std::min<uint64_t>(batchRows, rows - written));
            if (!pswrite(pdev, first + rowBytes * written, DWORD(rowBytes * n)))
                return FALSE;
            written += n;
        }
    }
    for (LONG r = asTheyAre ? p.h : 0; r < p.h && written < outH; ++r) {
        BYTE* out = batch.data + rowBytes * held;
        const BYTE* row = out;
        if (indexed) {
            if (!image.fourBitAsEight) {
                ImageRow_Indexed(src, p.sx, p.sy + r, ULONG(p.w), out);
            } else {
                ImageRow_Indexed(src, p.sx, p.sy + r, ULONG(p.w), sourceRow.data);
                for (LONG i = 0; i < p.w; ++i)
                    out[i] = i % 2 == 0 ? sourceRow.data[i / 2] >> 4 : sourceRow.data[i / 2] & 0xF;
            }
        } else if (conv == nullptr) {
            ImageRow_To24(src, p.sx, p.sy + r, ULONG(p.w), xlate, mode, out);
        } else {
            ImageRow_To24(src, p.sx, p.sy + r, ULONG(p.w), xlate, mode, sourceRow.data);
            if ((row = ResoConv_PutRow(conv, sourceRow.data)) == nullptr)
                continue;
        }
        if (row != out)
            std::memcpy(out, row, size_t(rowBytes));
        ++written;
        if (++held == batchRows && !writeHeld())
            return FALSE;
    }
    if (!writeHeld())
        return FALSE;
    if (written == outH)
        return TRUE;
    std::memset(batch.data, 0, size_t(rowBytes));
    for (; written < outH; ++written)
        if (!pswrite(pdev, batch.data, DWORD(rowBytes)))
            return FALSE;
    return FALSE;
}

} // namespace

BOOL IsRop184(SURFOBJ* source, LONG x, LONG y, LONG w, LONG h, XLATEOBJ* xlate, BRUSHOBJ* brush, BYTE kind,
              DWORD rop) {
    if (kind != 2 || ((rop & 0xFF) != 0xB8 && (rop & 0xFF) != 0xE2))
        return FALSE;
    if (brush == nullptr || brush->iSolidColor == KAVPLAT_BRUSH_NOT_SOLID)
        return FALSE;
    ImageBitmap bm;
    if (!ImageBitmap_Check(source, &bm) || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > bm.cx ||
        int64_t(y) + h > bm.cy)
        return FALSE;
    return ImagePart_IsBlackWhite(bm, x, y, ULONG(w), ULONG(h), xlate);
}

BOOL DoSourceCopy(DEVDATA* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, LONG width, LONG height,
                  const POINTL* sourcePoint, const POINTL* maskPoint, const RECTL* targetRect,
                  XLATEOBJ* xlate, BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE kind, DWORD rop) {
    ImageBitmap src;
    if (targetRect == nullptr || !ImageBitmap_Check(source, &src))
        return l_invalid();
    // Without a translation only device colours (24 bits) can be read.
    if (xlate == nullptr && src.bpp != 24)
        return l_invalid();
    Part p{sourcePoint != nullptr ? sourcePoint->x : 0,
           sourcePoint != nullptr ? sourcePoint->y : 0,
           width,
           height,
           0,
           0};
    if (p.sx < 0) {
        p.w += p.sx;
        p.sx = 0;
    }
    if (p.sy < 0) {
        p.h += p.sy;
        p.sy = 0;
    }
    p.w = LONG(std::min<int64_t>(p.w, int64_t(src.cx) - p.sx));
    p.h = LONG(std::min<int64_t>(p.h, int64_t(src.cy) - p.sy));
    ImageBitmap maskBm;
    if (mask != nullptr) {
        if (!ImageBitmap_Check(mask, &maskBm) || maskBm.bpp != 1)
            return l_invalid();
        p.mx = maskPoint != nullptr ? std::max<LONG>(maskPoint->x, 0) : 0;
        p.my = maskPoint != nullptr ? std::max<LONG>(maskPoint->y, 0) : 0;
        // The mask is read over the same part: it must hold it too.
        p.w = LONG(std::min<int64_t>(p.w, int64_t(maskBm.cx) - p.mx));
        p.h = LONG(std::min<int64_t>(p.h, int64_t(maskBm.cy) - p.my));
    }
    const LONG targetW = targetRect->right - targetRect->left, targetH = targetRect->bottom - targetRect->top;
    // Nothing of the source lies in the bitmap, or the target has no area: nothing to draw.
    if (p.w <= 0 || p.h <= 0 || targetW == 0 || targetH == 0)
        return TRUE;
    // The records count pixels and rows in 16 bits.
    if (p.w > 0xFFFF || p.h > 0xFFFF)
        return l_invalid();

    const bool maskCase = IsRop184(source, p.sx, p.sy, p.w, p.h, xlate, brush, kind, rop);
    if (maskCase) {
        tvk_setropmode(pdev, 1, 13);
        tvk_setsolidcolor(pdev, TVK_COLOUR_USE_OTHER, TVK_TARGET_BRUSH, brush->iSolidColor);
    } else {
        tvk_setropmode(pdev, kind, rop);
        tvk_setpattern(pdev, brush, brushOrigin);
    }
    const RECTL bounds = l_normalised(*targetRect);
    if (!bDoClipObj(pdev, clip, &bounds))
        return FALSE;

    // A mask goes over the source's own pixels, so an image with one keeps its size.
    ULONG outW = ULONG(p.w), outH = ULONG(p.h);
    ResoConv* conv = nullptr;
    if (!maskCase && mask == nullptr && _doResoConversion(pdev, kind, rop, src.bpp)) {
        const ULONG xDpi = DDMS_GetShort(pdev, DDMID_PRINTQUALITY),
                    yDpi = DDMS_GetShort(pdev, DDMID_YRESOLUTION);
        const ULONG target = DDMS_GetWord(pdev, DDMID_RESCONVERSIONTARGET);
        ULONG newW = 0, newH = 0;
        if (ResoConv_GetNewSize(ULONG(p.w), ULONG(p.h), ULONG(std::abs(targetW)), ULONG(std::abs(targetH)),
                                xDpi, yDpi, target, &newW, &newH)) {
            conv = ResoConv_GetHandle(xDpi, yDpi, target);
            if (conv != nullptr && ResoConv_CreateConvParam(conv, ULONG(p.w), ULONG(p.h), newW, newH, 3)) {
                outW = newW;
                outH = newH;
            } else {
                ResoConv_ReleaseHandle(conv);
                conv = nullptr;
            }
        }
    }
    const FLOATL matrix[6] = {FLOATL(outW) / FLOATL(targetW), 0, 0, FLOATL(outH) / FLOATL(targetH), 0, 0};
    const POINTL dest{targetRect->left, targetRect->top};
    BOOL ok;
    if (maskCase)
        ok = l_sendMask(pdev, src, xlate, p, dest, matrix, rop);
    else
        ok = l_sendImage(pdev, src, mask != nullptr ? &maskBm : nullptr, xlate, p, dest, matrix, conv, outW,
                         outH);
    ResoConv_ReleaseHandle(conv);
    return ok;
}
