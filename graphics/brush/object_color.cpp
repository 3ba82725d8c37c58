// The graphics state that paints a figure, an image or a string with a brush: the raster
// operation (AL), then by the brush's kind a solid colour (AM), a hatch (AQ and AN), a
// one-bit pattern (AQ and AO) or a colour pattern (AP).
#include "brush/brush_colors.h"

#include <cstring>

#include "document_state/document_state.h"
#include "stream_writers/drawing_writers.h"

namespace {

constexpr ULONG kTag = 0x62727674; // 'tvrb'
constexpr BYTE kRopKindMix = 1;
constexpr MIX kLeaveDestination = 11;
constexpr BYTE kBackOpaque = 1;
constexpr BYTE kBackTransparent = 2;
constexpr ULONG kStampPercent = 75;
constexpr ULONG kSolidHatch = HS_DDI_MAX; // a realization that carries one colour
constexpr ULONG kMaxMaskSide = 32767;
constexpr ULONG kMaxRasterSide = 0xFFFF;
// The AP payload (its float head is the larger) must fit the 32-bit record length.
constexpr ULONGLONG kMaxRasterBytes = 0xFFFFFFFFull - 6 - 24;

enum class Kind { Solid, Hatch, OneBit, Colour };

Kind l_kind(const TvkRealizedBrush* rb) {
    if (rb == nullptr || rb->hatch == kSolidHatch)
        return Kind::Solid;
    if (rb->hatch < HS_DDI_MAX)
        return Kind::Hatch;
    return rb->pixelFormat == BMF_1BPP ? Kind::OneBit : Kind::Colour;
}

bool l_originFits(const POINTL* origin) {
    const POINTL o = origin != nullptr ? *origin : POINTL{0, 0};
    return CheckPointlParam(&o, 1) != FALSE;
}

// Engine memory freed at the end of the scope.
struct Scratch {
    explicit Scratch(ULONGLONG bytes)
        : p(bytes == 0 ? nullptr : static_cast<BYTE*>(EngAllocMem(0, ULONG(bytes), kTag))),
          empty(bytes == 0) {}
    ~Scratch() { EngFreeMem(p); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool ok() const { return empty || p != nullptr; }
    BYTE* p;
    bool empty;
};

BOOL l_sendHatch(DEVDATA* pdev, ULONG target, const POINTL* origin, const TvkRealizedBrush* rb) {
    const ULONG colour = RealizedBrush_Colour(rb, 1);
    return l_originFits(origin) ? tvk_sethatchpattern(pdev, BYTE(target), colour, origin, rb->hatch)
                                : tvk_sethatchpatternF(pdev, BYTE(target), colour, origin, rb->hatch);
}

// AP or Ap: 4- and 8-bit pixels through the palette (the left pixel in the high nibble),
// 24-bit pixels as they are stored. FALSE with nothing written when the pattern does not
// fit the record or the engine refuses memory.
BOOL l_sendRaster(DEVDATA* pdev, ULONG target, const POINTL* origin, const TvkRealizedBrush* rb) {
    const ULONG w = rb->width, h = rb->height;
    const ULONGLONG bytes = 3ull * w * h;
    if (w > kMaxRasterSide || h > kMaxRasterSide || bytes > kMaxRasterBytes)
        return FALSE;
    Scratch pixels(bytes);
    if (!pixels.ok())
        return FALSE;
    const BYTE* bits = RealizedBrush_Bits(rb);
    const ULONGLONG rowBytes = RealizedBrush_RowBytes(rb->pixelFormat, w);
    BYTE* out = pixels.p;
    for (ULONG y = 0; y < h; ++y) {
        const BYTE* row = bits + y * rowBytes;
        if (rb->pixelFormat == BMF_24BPP) {
            std::memcpy(out, row, size_t(3) * w);
            out += size_t(3) * w;
            continue;
        }
        for (ULONG x = 0; x < w; ++x, out += 3) {
            const ULONG index =
                rb->pixelFormat == BMF_4BPP ? (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F : row[x];
            const ULONG colour = RealizedBrush_Colour(rb, index);
            out[0] = BYTE(colour);
            out[1] = BYTE(colour >> 8);
            out[2] = BYTE(colour >> 16);
        }
    }
    return l_originFits(origin)
               ? tvk_setrasterpattern(pdev, BYTE(target), origin, WORD(w), WORD(h), pixels.p)
               : tvk_setrasterpatternF(pdev, BYTE(target), origin, WORD(w), WORD(h), pixels.p);
}

// The realization of a brush that is no solid colour; NULL when the engine has none.
bool l_realized(BRUSHOBJ* brush, const TvkRealizedBrush** rb) {
    *rb = nullptr;
    if (brush == nullptr || brush->iSolidColor != KAVPLAT_BRUSH_NOT_SOLID)
        return true;
    *rb = static_cast<const TvkRealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    return *rb != nullptr;
}

// The one colour of a solid brush or of a realization with the solid hatch code.
ULONG l_solidColour(const BRUSHOBJ* brush, const TvkRealizedBrush* rb) {
    return rb != nullptr ? RealizedBrush_Colour(rb, 1) : brush->iSolidColor;
}

} // namespace

BOOL SendMaskPattern(DEVDATA* pdev, ULONG target, ULONG colour, const POINTL* origin,
                     const TvkRealizedBrush* rb) {
    const ULONG w = rb->width, h = rb->height;
    if (w > kMaxMaskSide || h > kMaxMaskSide)
        return FALSE;
    // The stored rows are padded to four bytes; the record's rows are not.
    const ULONG packed = (w + 7) / 8;
    const ULONGLONG stored = RealizedBrush_RowBytes(BMF_1BPP, w);
    Scratch rows(ULONGLONG(packed) * h);
    if (!rows.ok())
        return FALSE;
    const BYTE* bits = RealizedBrush_Bits(rb);
    for (ULONG y = 0; y < h; ++y)
        std::memcpy(rows.p + size_t(y) * packed, bits + y * stored, packed);
    return l_originFits(origin)
               ? tvk_setmaskpattern(pdev, BYTE(target), colour, origin, WORD(w), WORD(h), rows.p)
               : tvk_setmaskpatternF(pdev, BYTE(target), colour, origin, WORD(w), WORD(h), rows.p);
}

BOOL SetObjectColor(DEVDATA* pdev, ULONG target, const POINTL* origin, BRUSHOBJ* brush, ROP4 rop4) {
    if (pdev == nullptr)
        return FALSE;
    const TvkRealizedBrush* rb = nullptr;
    if (!l_realized(brush, &rb))
        return FALSE;
    const MIX mix = Rop4ToMix(rop4);
    const BYTE back = ((mix >> 8) & 0xFF) == kLeaveDestination ? kBackTransparent : kBackOpaque;
    tvk_setropmode(pdev, kRopKindMix, mix & 0xFF);
    switch (l_kind(rb)) {
        case Kind::Hatch:
            tvk_setbackcolor(pdev, BYTE(target), back, RealizedBrush_Colour(rb, 0));
            l_sendHatch(pdev, target, origin, rb);
            return TRUE;
        case Kind::OneBit:
            tvk_setbackcolor(pdev, BYTE(target), back, RealizedBrush_Colour(rb, 1));
            return SendMaskPattern(pdev, target, RealizedBrush_Colour(rb, 0), origin, rb);
        case Kind::Colour:
            return l_sendRaster(pdev, target, origin, rb);
        case Kind::Solid:
            break;
    }
    if (jobCtrl_isStampDrawMode(pdev) && jobCtrl_isStampTransparency(pdev))
        return SetStampColor(pdev, target, kStampPercent);
    if (brush != nullptr)
        tvk_setsolidcolor(pdev, TVK_COLOUR_USE_OTHER, BYTE(target), l_solidColour(brush, rb));
    return TRUE;
}

BOOL tvk_setpattern(DEVDATA* pdev, BRUSHOBJ* brush, const POINTL* origin) {
    constexpr ULONG target = PAINT_TARGET_BRUSH;
    if (pdev == nullptr)
        return FALSE;
    // A copy without a brush has nothing to paint with.
    if (brush == nullptr)
        return TRUE;
    const TvkRealizedBrush* rb = nullptr;
    if (!l_realized(brush, &rb))
        return FALSE;
    switch (l_kind(rb)) {
        case Kind::Solid:
            // Style 1 (no hatch) at the page origin: the brush's colour alone.
            tvk_sethatchpattern(pdev, target, l_solidColour(brush, rb), nullptr, kSolidHatch);
            return TRUE;
        case Kind::Hatch:
            tvk_setbackcolor(pdev, target, kBackOpaque, RealizedBrush_Colour(rb, 0));
            l_sendHatch(pdev, target, origin, rb);
            return TRUE;
        case Kind::OneBit:
            tvk_setbackcolor(pdev, target, kBackOpaque, RealizedBrush_Colour(rb, 1));
            return SendMaskPattern(pdev, target, RealizedBrush_Colour(rb, 0), origin, rb);
        case Kind::Colour:
            return l_sendRaster(pdev, target, origin, rb);
    }
    return FALSE;
}
