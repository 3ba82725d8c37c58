// Images as far as this library carries them yet: no image link, and the bit-block calls
// refuse to draw.
#include "image/image_output.h"

BOOL SendMergeImage(DEVDATA* pdev) {
    return pdev != nullptr;
}

BOOL EnableMergeImage(DEVDATA* pdev) {
    return pdev != nullptr;
}

void DisableMergeImage(DEVDATA*) {}

namespace {
BOOL l_notYet() {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
} // namespace

BOOL DDI_DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
    return l_notYet();
}

BOOL DDI_DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                       POINTL*, ULONG) {
    return l_notYet();
}

BOOL DDI_DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                   ROP4) {
    return l_notYet();
}
