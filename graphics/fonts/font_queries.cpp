// The font queries of the engine, answered from the metrics blocks of the registered
// device fonts. Distances go through the font's transform (design units to device
// pixels) and come back in 28.4 fixed point.
#include "fonts/font_queries.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

#include "byte_order.h"
#include "common/resource_service.h"
#include "devdata.h"
#include "fonts/device_font_enable.h"
#include "fonts/device_font_metrics.h"
#include "pdev/kernel_services.h"

FD_GLYPHSET* pPsGlyphSet = nullptr;

namespace {

constexpr ULONG kErrorInvalidParameter = 87;
// The resource of the Shift-JIS glyph set in the driver's resource file.
constexpr int kShiftJisGlyphSetType = 260;
constexpr int kShiftJisGlyphSetId = 6;
constexpr ULONG kTagGlyphSet = ULONG('G') | ULONG('k') << 8 | ULONG('a') << 16 | ULONG('v') << 24;

// The metrics block of a face, or NULL (last error 87) for a face that is not one.
BYTE* l_face(DHPDEV dhpdev, ULONG iFace) {
    auto* pdev = reinterpret_cast<DEVDATA*>(dhpdev);
    if (!bValidatePDEV(pdev) || iFace < 1 || iFace > pdev->deviceFontCount ||
        pdev->deviceFontMetrics == nullptr) {
        EngSetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    return pdev->deviceFontMetrics[iFace - 1];
}

// The font's transform scaled by 16: device 28.4 units per design unit, along the
// baseline (x) and the ascender (y).
struct Scale {
    XFORML m{1, 0, 0, 1, 0, 0};
    double x = 16, y = 16;
};

Scale l_scale(FONTOBJ* pfo) {
    Scale s;
    XFORMOBJ* pxo = pfo != nullptr ? FONTOBJ_pxoGetXform(pfo) : nullptr;
    if (pxo != nullptr && XFORMOBJ_iGetXform(pxo, &s.m) != DDI_ERROR) {
        s.x = 16.0 * std::hypot(double(s.m.eM11), double(s.m.eM12));
        s.y = 16.0 * std::hypot(double(s.m.eM21), double(s.m.eM22));
    }
    return s;
}

LONG l_fix(double designUnits, double scale) {
    return LONG(std::lround(designUnits * scale));
}

// The width of a glyph in design units: the record's width tables, else the average.
LONG l_width(BYTE* block, HGLYPH hg) {
    auto* head = reinterpret_cast<DeviceFontMetrics*>(block);
    const IFIMETRICS* ifi = ifiMetricsOf(block);
    if (head->widthTablesOpen && hg <= 0xFFFF) {
        const SHORT width = vfm_getCharWidth(&head->widthCursor, WORD(hg));
        if (width >= 0)
            return width;
    }
    return ifi->fwdAveCharWidth;
}

// The Shift-JIS glyph set of the resource file, kept once found. The resource holds a
// u32 run count, then per run a u16 first character, a u16 glyph count and that many
// u16 glyph handles. NULL when the resource is missing or damaged.
FD_GLYPHSET* l_shiftJisGlyphSet() {
    static FD_GLYPHSET* set = nullptr;
    if (set != nullptr)
        return set;
    ULONG size = 0;
    const auto* bytes = static_cast<const BYTE*>(
        EngFindResource(HANDLE(resource_get_hInstance()), kShiftJisGlyphSetId, kShiftJisGlyphSetType, &size));
    if (bytes == nullptr)
        return nullptr;
    const std::span<const uint8_t> data(bytes, size);
    uint32_t runs = 0;
    if (!kav_get_le(data, 0, 4, &runs) || runs == 0 || runs > 0xFFFF)
        return nullptr;
    size_t handles = 0;
    for (size_t at = 4, r = 0; r < runs; ++r) {
        WORD count = 0;
        if (!kav_get_u16le(data, at + 2, &count) || size_t(count) * 2 > size - at - 4)
            return nullptr;
        handles += count;
        at += 4 + 2 * size_t(count);
    }
    const size_t head = offsetof(FD_GLYPHSET, awcrun) + runs * sizeof(WCRUN);
    const size_t total = head + handles * sizeof(HGLYPH);
    auto* out = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, ULONG(total), kTagGlyphSet));
    if (out == nullptr)
        return nullptr;
    out->cjThis = ULONG(total);
    out->flAccel = GS_16BIT_HANDLES;
    out->cRuns = ULONG(runs);
    auto* next = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(out) + head);
    for (size_t at = 4, r = 0; r < runs; ++r) {
        WORD low = 0, count = 0;
        kav_get_u16le(data, at, &low);
        kav_get_u16le(data, at + 2, &count);
        out->awcrun[r] = WCRUN{WCHAR(low), USHORT(count), next};
        for (WORD i = 0; i < count; ++i) {
            WORD hg = 0;
            kav_get_u16le(data, at + 4 + 2 * size_t(i), &hg);
            *next++ = hg;
        }
        out->cGlyphsSupported += count;
        at += 4 + 2 * size_t(count);
    }
    set = out;
    return set;
}

} // namespace

BOOL ComputePsGlyphSet() {
    if (pPsGlyphSet == nullptr) {
        USHORT oem = 0, ansi = 0;
        EngGetCurrentCodePage(&oem, &ansi);
        pPsGlyphSet = EngComputeGlyphSet(ansi, 0, 256);
    }
    return pPsGlyphSet != nullptr;
}

PIFIMETRICS DDI_DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
    if (pid != nullptr)
        *pid = 0;
    BYTE* block = l_face(dhpdev, iFace);
    return block != nullptr ? ifiMetricsOf(block) : nullptr;
}

PVOID DDI_DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
    if (pid != nullptr)
        *pid = 0;
    BYTE* block = l_face(dhpdev, iFace);
    if (block == nullptr)
        return nullptr;
    const DeviceFontMetrics* head = fontMetricsOf(block);
    if (iMode == QFT_KERNPAIRS)
        return head->kernPairCount == 0 ? nullptr : block + head->kernPairOffset;
    if (iMode != QFT_GLYPHSET) {
        EngSetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    EngAcquireSemaphore(hGlyphSetSemaphore);
    // Both sets are made on first use, so that a device that never answers for glyphs
    // leaves no engine memory behind; then they stay for the life of the library.
    FD_GLYPHSET* set = ifiMetricsOf(block)->jWinCharSet == 128 ? l_shiftJisGlyphSet()
                       : ComputePsGlyphSet()                   ? pPsGlyphSet
                                                               : nullptr;
    EngReleaseSemaphore(hGlyphSetSemaphore);
    return set;
}

LONG DDI_DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                          ULONG cjSize) {
    BYTE* block = pfo != nullptr ? l_face(dhpdev, pfo->iFace) : nullptr;
    if (block == nullptr)
        return -1;
    const IFIMETRICS* ifi = ifiMetricsOf(block);
    const Scale s = l_scale(pfo);
    const LONG ascender = l_fix(ifi->fwdWinAscender, s.y);
    const LONG descender = l_fix(ifi->fwdWinDescender, s.y);
    if (iMode == QFD_GLYPHANDBITMAP) {
        if (pgd != nullptr) {
            std::memset(pgd, 0, sizeof *pgd);
            const LONG advance = l_fix(l_width(block, hg), s.x);
            pgd->hg = hg;
            pgd->fxD = advance;
            pgd->fxAB = advance;
            pgd->fxInkTop = ascender;
            pgd->fxInkBottom = -descender;
            pgd->rclInk = {0, -((ascender + 15) >> 4), (advance + 15) >> 4, (descender + 15) >> 4};
            pgd->ptqD.x = LONGLONG(advance) << 28;
        }
        return 0;
    }
    if (iMode != QFD_MAXEXTENTS)
        return -1;
    if (pv == nullptr)
        return LONG(sizeof(FD_DEVICEMETRICS));
    if (cjSize < sizeof(FD_DEVICEMETRICS))
        return -1;
    FD_DEVICEMETRICS m{};
    const double baseLength = std::hypot(double(s.m.eM11), double(s.m.eM12));
    const double sideLength = std::hypot(double(s.m.eM21), double(s.m.eM22));
    if (baseLength > 0)
        m.pteBase = {FLOATL(s.m.eM11 / baseLength), FLOATL(s.m.eM12 / baseLength)};
    if (sideLength > 0)
        m.pteSide = {FLOATL(-s.m.eM21 / sideLength), FLOATL(-s.m.eM22 / sideLength)};
    const bool fixed = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0;
    const LONG maxWidth = l_fix(ifi->fwdMaxCharInc, s.x);
    m.lD = fixed ? (maxWidth + 8) >> 4 : 0;
    m.fxMaxAscender = ascender;
    m.fxMaxDescender = descender;
    m.ptlUnderline1 = {0, -((l_fix(ifi->fwdUnderscorePosition, s.y) + 8) >> 4)};
    m.ptlStrikeOut = {0, -((l_fix(ifi->fwdStrikeoutPosition, s.y) + 8) >> 4)};
    const LONG underline = (l_fix(ifi->fwdUnderscoreSize, s.y) + 8) >> 4;
    const LONG strikeout = (l_fix(ifi->fwdStrikeoutSize, s.y) + 8) >> 4;
    m.ptlULThickness = {0, underline > 0 ? underline : 1};
    m.ptlSOThickness = {0, strikeout > 0 ? strikeout : 1};
    m.cxMax = ULONG((maxWidth + 15) >> 4);
    m.cyMax = ULONG((ascender + descender + 15) >> 4);
    m.fdxQuantized = {s.m.eM11, s.m.eM12, s.m.eM21, s.m.eM22};
    m.lNonLinearMaxCharWidth = LONG(m.cxMax);
    m.lNonLinearAvgCharWidth = (l_fix(ifi->fwdAveCharWidth, s.x) + 8) >> 4;
    m.lNonLinearIntLeading =
        (l_fix(ifi->fwdWinAscender + ifi->fwdWinDescender - ifi->fwdUnitsPerEm, s.y) + 8) >> 4;
    m.lNonLinearExtLeading = (l_fix(ifi->fwdMacLineGap, s.y) + 8) >> 4;
    std::memcpy(pv, &m, sizeof m);
    return LONG(sizeof(FD_DEVICEMETRICS));
}

BOOL DDI_DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                               ULONG cGlyphs) {
    BYTE* block = pfo != nullptr ? l_face(dhpdev, pfo->iFace) : nullptr;
    if (block == nullptr)
        return FALSE;
    if ((iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) ||
        (cGlyphs != 0 && (phg == nullptr || pvWidths == nullptr))) {
        EngSetLastError(kErrorInvalidParameter);
        return FALSE;
    }
    // The transformed length of a vector of 4096 design units, in 28.4.
    const LONGLONG scale = std::llround(4096.0 * l_scale(pfo).x);
    auto* widths = static_cast<USHORT*>(pvWidths);
    for (ULONG i = 0; i < cGlyphs; ++i)
        widths[i] = USHORT((((scale * l_width(block, phg[i])) >> 12) + 8) & ~LONGLONG(15));
    return TRUE;
}
