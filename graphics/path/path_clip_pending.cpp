// Paths and clipping as far as this library carries them yet: the path calls refuse to
// draw, and a clip is taken as in effect without a record.
#include "path/path_clip.h"

BOOL bDoClipObj(DEVDATA* pdev, CLIPOBJ*, const RECTL*) {
    return pdev != nullptr;
}

BOOL DrvCommonPath(DEVDATA*, PATHOBJ*, const CachedPathEntry*, ULONG, BOOL* hasSegments) {
    if (hasSegments != nullptr)
        *hasSegments = FALSE;
    return FALSE;
}

void ClipCache_Reset(DEVDATA*) {}

namespace {
BOOL l_notYet() {
    EngSetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
} // namespace

BOOL DDI_DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
    return l_notYet();
}

BOOL DDI_DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return l_notYet();
}

BOOL DDI_DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*,
                              MIX, FLONG) {
    return l_notYet();
}
