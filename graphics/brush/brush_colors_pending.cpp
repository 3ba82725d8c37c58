// Brushes and colours as far as this library carries them yet: no paint records are
// written and no brush is realized.
#include "brush/brush_colors.h"

BOOL SetObjectColor(DEVDATA* pdev, ULONG, const POINTL*, BRUSHOBJ*, ROP4) {
    return pdev != nullptr;
}

BOOL tvk_setpattern(DEVDATA* pdev, BRUSHOBJ*, const POINTL*) {
    return pdev != nullptr;
}

BOOL SetStampColor(DEVDATA* pdev, ULONG, ULONG) {
    return pdev != nullptr;
}

BOOL DDI_DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

ULONG DDI_DrvGetGlyphMode(DHPDEV, FONTOBJ*) {
    return 1;
}
