// The engine's bit-block calls DrvCopyBits, DrvStretchBlt and DrvBitBlt: raster
// operations without a source become boxes, the rest source copies.
#include <algorithm>

#include "image/image_output.h"
#include "document_state/document_state.h"
#include "pages/page_sequencing.h"
#include "pdev/drawing_state.h"
#include "pdev/kernel_services.h"
#include "stream_writers/drawing_writers.h"

namespace {

constexpr ULONG kBlack = 0x000000;
constexpr ULONG kWhite = 0xFFFFFF;

// Raster operations that use the pattern and the target only.
constexpr WORD kPatternOnly[] = {0x0505, 0x0A0A, 0x0F0F, 0x5050, 0x5555, 0x5A5A, 0x5F5F, 0xA0A0,
                                 0xA5A5, 0xAAA0, 0xAAF0, 0xAFAF, 0xF0F0, 0xF5F5, 0xFAFA};

BOOL l_invalid() {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

DEVDATA* l_pdev(SURFOBJ* target) {
    DEVDATA* pdev = target != nullptr ? reinterpret_cast<DEVDATA*>(target->dhpdev) : nullptr;
    return bValidatePDEV(pdev) ? pdev : nullptr;
}

// The checks every drawing call makes before it draws: false with the call's result
// when it must not draw (a failed output or job start fails, a skipped page succeeds).
bool l_mayDraw(DEVDATA* pdev, BOOL* result) {
    if ((pdev->deviceFlags & PDEV_OUTPUT_FAILED) != 0) {
        *result = FALSE;
        return false;
    }
    if (page_isSkipFlag(pdev)) {
        *result = TRUE;
        return false;
    }
    if (jobCtrl_informStartDDI(pdev) != 0) {
        *result = FALSE;
        return false;
    }
    return true;
}

RECTL l_normalised(const RECTL& r) {
    return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom)};
}

// A box of the target rectangle: black or white (solid), or the brush under a pattern
// operation. A box sticking out of a rectangular clip is cut to it instead of clipped.
BOOL l_drawBox(DEVDATA* pdev, CLIPOBJ* clip, const RECTL* targetRect, BRUSHOBJ* brush, POINTL* brushOrigin,
               ROP4 rop4, bool solid, ULONG colour) {
    SendMergeImage(pdev);
    RECTL rect = l_normalised(*targetRect);
    const bool self = IsSelfClipImage(clip, &rect);
    if (!bDoClipObj(pdev, self ? nullptr : clip, &rect))
        return FALSE;
    if (solid) {
        tvk_setsolidcolor(pdev, TVK_COLOUR_USE_OTHER, TVK_TARGET_BRUSH, colour);
        tvk_setfillmode(pdev, 1);
        tvk_setropmode(pdev, 1, 13);
    } else {
        if (!SetObjectColor(pdev, PAINT_TARGET_BRUSH, brushOrigin, brush, rop4))
            return FALSE;
        tvk_setfillmode(pdev, 1);
    }
    if (self) {
        SelfClipImage(clip, &rect);
        // Nothing of the box lies inside the clip.
        if (rect.left >= rect.right || rect.top >= rect.bottom)
            return TRUE;
    }
    return tvk_drawbox(pdev, 2, &rect);
}

// The plain copy (kind 2, 0xCC) of DrvCopyBits and DrvStretchBlt, w x h source pixels
// from the corner: the drawing checks, the image link, the source copy.
BOOL l_plainCopy(DEVDATA* pdev, ULONG entry, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                 RECTL* targetRect, const POINTL* corner, const POINTL* maskPoint, LONG w, LONG h) {
    BOOL result = FALSE;
    if (!l_mayDraw(pdev, &result))
        return result;
    if (!CheckLinkImage(pdev, source, targetRect, 2, 0xCC, entry, ULONG(std::max<LONG>(w, 0)),
                        ULONG(std::max<LONG>(h, 0))))
        return FALSE;
    return DoSourceCopy(pdev, clip, source, mask, w, h, corner, maskPoint, targetRect, xlate, nullptr,
                        nullptr, 2, 0xCC);
}

} // namespace

BOOL IsSelfClipImage(const CLIPOBJ* clip, const RECTL* rect) {
    if (clip == nullptr || clip->iDComplexity != DC_RECT)
        return FALSE;
    const RECTL& c = clip->rclBounds;
    return !(rect->left >= c.left && rect->top >= c.top && rect->right <= c.right &&
             rect->bottom <= c.bottom);
}

void SelfClipImage(const CLIPOBJ* clip, RECTL* rect) {
    const RECTL& c = clip->rclBounds;
    rect->left = std::max(rect->left, c.left);
    rect->top = std::max(rect->top, c.top);
    rect->right = std::min(rect->right, c.right);
    rect->bottom = std::min(rect->bottom, c.bottom);
}

BOOL Image_DrawROP_pdl(DEVDATA* pdev, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                       POINTL* brushOrigin, ROP4 rop4, LONG width, LONG height) {
    const WORD rop = WORD(rop4 & 0xFFFF);
    if (rop == 0x0000 || rop == 0xFFFF)
        return l_drawBox(pdev, clip, targetRect, nullptr, nullptr, rop4, true, rop == 0 ? kBlack : kWhite);
    if (rop == 0xAAAA)
        return SendMergeImage(pdev) ? TRUE : FALSE;
    if (std::find(std::begin(kPatternOnly), std::end(kPatternOnly), rop) != std::end(kPatternOnly))
        return l_drawBox(pdev, clip, targetRect, brush, brushOrigin, rop4, false, 0);
    // Equal bytes: the mask changes nothing.
    if ((rop & 0xFF) == rop >> 8)
        mask = nullptr;
    const BYTE kind = mask != nullptr && maskPoint != nullptr ? 3 : 2;
    const DWORD code = kind == 3 ? rop : rop & 0xFFu;
    if (!CheckLinkImage(pdev, source, targetRect, kind, code, IMAGE_ENTRY_BITBLT,
                        ULONG(std::max<LONG>(width, 0)), ULONG(std::max<LONG>(height, 0))))
        return FALSE;
    // The image record carries a mask only for DrvStretchBlt; here the quaternary code says it.
    return DoSourceCopy(pdev, clip, source, nullptr, width, height, sourcePoint, maskPoint, targetRect, xlate,
                        brush, brushOrigin, kind, code);
}

BOOL DDI_DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                     POINTL* sourcePoint) {
    if (target == nullptr || source == nullptr || targetRect == nullptr)
        return l_invalid();
    DEVDATA* pdev = l_pdev(target);
    if (pdev == nullptr || target->iType == STYPE_BITMAP || target->hsurf != pdev->surface)
        return l_invalid();
    // A device surface cannot be read back: its rectangle is taken as white paper.
    if (source->iType != STYPE_BITMAP)
        return EngEraseSurface(target, targetRect, 0xFFFFFFFF);
    const LONG w = targetRect->right - targetRect->left, h = targetRect->bottom - targetRect->top;
    return l_plainCopy(pdev, IMAGE_ENTRY_COPY, source, nullptr, clip, xlate, targetRect, sourcePoint, nullptr,
                       w, h);
}

BOOL DDI_DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       COLORADJUSTMENT* /*colorAdjustment*/, POINTL* /*halftoneOrigin*/, RECTL* targetRect,
                       RECTL* sourceRect, POINTL* maskPoint, ULONG /*mode*/) {
    if (target == nullptr || source == nullptr || targetRect == nullptr || sourceRect == nullptr)
        return l_invalid();
    DEVDATA* pdev = l_pdev(target);
    if (pdev == nullptr)
        return l_invalid();
    const LONG w = sourceRect->right - sourceRect->left, h = sourceRect->bottom - sourceRect->top;
    const POINTL corner{sourceRect->left, sourceRect->top};
    return l_plainCopy(pdev, IMAGE_ENTRY_STRETCH, source, mask, clip, xlate, targetRect, &corner, maskPoint,
                       w, h);
}

BOOL DDI_DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                   POINTL* brushOrigin, ROP4 rop4) {
    if (target == nullptr || targetRect == nullptr)
        return l_invalid();
    DEVDATA* pdev = l_pdev(target);
    if (pdev == nullptr)
        return l_invalid();
    BOOL result = FALSE;
    if (!l_mayDraw(pdev, &result))
        return result;
    return Image_DrawROP_pdl(pdev, source, mask, clip, xlate, targetRect, sourcePoint, maskPoint, brush,
                             brushOrigin, rop4, targetRect->right - targetRect->left,
                             targetRect->bottom - targetRect->top);
}
