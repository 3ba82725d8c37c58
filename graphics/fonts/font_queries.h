// The engine's questions about the device fonts of a physical device: metrics, kerning
// pairs and glyph sets, glyph data and extents, advance widths.
#pragma once

#include "winapi/engine.h"

PIFIMETRICS DDI_DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
PVOID DDI_DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
LONG DDI_DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv,
                          ULONG cjSize);
BOOL DDI_DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                               ULONG cGlyphs);

// The 256-code glyph set of the current ANSI code page, shared by every device.
extern FD_GLYPHSET* pPsGlyphSet;
// Computes it once, on first use (with the glyph-set semaphore held); TRUE when it
// exists.
BOOL ComputePsGlyphSet();
