// The realized brush: the driver's own copy of a hatch or pattern brush, made once in the
// memory the engine keeps with the brush. Pattern rows are stored top row first whatever
// the surface's row order, 16-, 24- and 32-bit patterns as 24-bit device colours.
#include "brush/brush_colors.h"

#include <cstring>

#include "pdev/kernel_services.h"

namespace {

constexpr ULONG kHeadBytes = sizeof(TvkRealizedBrush);
constexpr ULONGLONG kMaxRecord = 0xFFFFFFFFull;

struct Layout {
    ULONG width = 0, height = 0;
    ULONG sourceBits = 0;
    ULONG pixelFormat = 0;
    ULONGLONG rowBytes = 0;       // a stored row
    ULONGLONG sourceRowBytes = 0; // the bytes of a source row that hold its pixels
    ULONGLONG bitsBytes = 0;
    ULONG paletteCount = 0;
    ULONGLONG size = 0;
};

// TRUE when every source row lies inside the bits the surface describes. A surface that
// does not tell its bits (no pvBits or cjBits) is checked on its stride alone.
bool l_rowsInSurface(const SURFOBJ& so, const Layout& l) {
    if (l.width == 0 || l.height == 0)
        return true;
    if (so.pvScan0 == nullptr)
        return false;
    const LONGLONG delta = so.lDelta;
    const ULONGLONG stride = ULONGLONG(delta < 0 ? -delta : delta);
    if (l.height > 1 && stride < l.sourceRowBytes)
        return false;
    if (so.pvBits == nullptr || so.cjBits == 0)
        return true;
    const uintptr_t base = reinterpret_cast<uintptr_t>(so.pvBits);
    const uintptr_t scan0 = reinterpret_cast<uintptr_t>(so.pvScan0);
    if (scan0 < base || scan0 - base > so.cjBits)
        return false;
    const ULONGLONG first = scan0 - base;           // offset of the first scan line
    const ULONGLONG span = stride * (l.height - 1); // from the lowest row to the highest
    if (delta < 0 && first < span)
        return false;
    const ULONGLONG lowest = delta < 0 ? first - span : first;
    return lowest + span + l.sourceRowBytes <= so.cjBits;
}

bool l_layout(const SURFOBJ* pattern, const XLATEOBJ* xlate, ULONG hatch, Layout& l) {
    l = Layout{};
    if (pattern == nullptr)
        return false;
    if (xlate != nullptr && (xlate->flXlate & XO_TABLE) != 0 && xlate->pulXlate != nullptr)
        l.paletteCount = xlate->cEntries;
    if (hatch >= HS_DDI_MAX) {
        l.sourceBits = ConvertBpp(pattern->iBitmapFormat);
        if (l.sourceBits == 0 || pattern->sizlBitmap.cx < 0 || pattern->sizlBitmap.cy < 0)
            return false;
        l.width = ULONG(pattern->sizlBitmap.cx);
        l.height = ULONG(pattern->sizlBitmap.cy);
        l.pixelFormat = l.sourceBits > 8 ? ULONG(BMF_24BPP) : pattern->iBitmapFormat;
        l.rowBytes = RealizedBrush_RowBytes(l.pixelFormat, l.width);
        l.sourceRowBytes = (ULONGLONG(l.width) * l.sourceBits + 7) / 8;
        // At most 2^33 bytes a row times 2^31 rows: no 64-bit overflow; the size check
        // below refuses what does not fit the record.
        l.bitsBytes = l.rowBytes * l.height;
        if (!l_rowsInSurface(*pattern, l))
            return false;
    }
    l.size = kHeadBytes + l.bitsBytes + 4ull * l.paletteCount;
    return l.size <= kMaxRecord;
}

ULONG l_littleEndian(const BYTE* p, ULONG bytes) {
    ULONG v = 0;
    for (ULONG i = 0; i < bytes; ++i)
        v |= ULONG(p[i]) << (8 * i);
    return v;
}

// One source row into its stored form.
void l_storeRow(BYTE* out, const BYTE* row, const Layout& l, XLATEOBJ* xlate) {
    if (l.sourceBits <= 8) {
        std::memcpy(out, row, size_t(l.sourceRowBytes));
        return;
    }
    const ULONG bytes = l.sourceBits / 8;
    for (ULONG x = 0; x < l.width; ++x, out += 3) {
        const BYTE* pixel = row + size_t(x) * bytes;
        if (l.sourceBits == 24) {
            std::memcpy(out, pixel, 3);
            continue;
        }
        const ULONG colour = XLATEOBJ_iXlate(xlate, l_littleEndian(pixel, bytes));
        out[0] = BYTE(colour);
        out[1] = BYTE(colour >> 8);
        out[2] = BYTE(colour >> 16);
    }
}

} // namespace

ULONGLONG RealizedBrush_RowBytes(ULONG pixelFormat, ULONG width) {
    const ULONG bits = pixelFormat == BMF_24BPP ? 24 : ConvertBpp(pixelFormat);
    return (ULONGLONG(width) * bits + 31) / 32 * 4;
}

BOOL RealizedBrush_Size(const SURFOBJ* pattern, const XLATEOBJ* xlate, ULONG hatch, ULONG* size) {
    Layout l;
    if (size == nullptr || !l_layout(pattern, xlate, hatch, l))
        return FALSE;
    *size = ULONG(l.size);
    return TRUE;
}

BOOL RealizedBrush_Build(TvkRealizedBrush* record, ULONG size, const SURFOBJ* pattern, XLATEOBJ* xlate,
                         ULONG hatch) {
    Layout l;
    if (record == nullptr || !l_layout(pattern, xlate, hatch, l) || l.size != size)
        return FALSE;
    std::memset(record, 0, size);
    BYTE* bytes = reinterpret_cast<BYTE*>(record);
    record->hatch = hatch;
    record->paletteCount = l.paletteCount;
    record->paletteOffset = ULONG(kHeadBytes + l.bitsBytes);
    if (l.paletteCount != 0)
        std::memcpy(bytes + record->paletteOffset, xlate->pulXlate, size_t(l.paletteCount) * 4);
    if (hatch < HS_DDI_MAX)
        return TRUE;
    record->width = l.width;
    record->height = l.height;
    record->pixelFormat = l.pixelFormat;
    record->flags = ULONG(pattern->fjBitmap) | BMF_TOPDOWN;
    const BYTE* scan0 = static_cast<const BYTE*>(pattern->pvScan0);
    for (ULONG y = 0; y < l.height && l.width != 0; ++y)
        l_storeRow(bytes + kHeadBytes + y * l.rowBytes, scan0 + ptrdiff_t(y) * pattern->lDelta, l, xlate);
    return TRUE;
}

ULONG RealizedBrush_Colour(const TvkRealizedBrush* rb, ULONG index) {
    if (index >= rb->paletteCount)
        return 0;
    ULONG colour;
    std::memcpy(&colour, reinterpret_cast<const BYTE*>(rb) + rb->paletteOffset + size_t(index) * 4, 4);
    return colour;
}

const BYTE* RealizedBrush_Bits(const TvkRealizedBrush* rb) {
    return reinterpret_cast<const BYTE*>(rb) + kHeadBytes;
}

BOOL DDI_DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* /*mask*/,
                         XLATEOBJ* xlate, ULONG hatch) {
    if (brush == nullptr || target == nullptr || pattern == nullptr || xlate == nullptr ||
        !bValidatePDEV(reinterpret_cast<const DEVDATA*>(target->dhpdev))) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ULONG size = 0;
    if (!RealizedBrush_Size(pattern, xlate, hatch, &size))
        return FALSE;
    auto* record = static_cast<TvkRealizedBrush*>(BRUSHOBJ_pvAllocRbrush(brush, size));
    if (record == nullptr || !RealizedBrush_Build(record, size, pattern, xlate, hatch))
        return FALSE;
    brush->pvRbrush = record;
    return TRUE;
}
