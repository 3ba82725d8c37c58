// Text output: DrvTextOut decides, run by run, whether a string goes as a device-font
// string (DA, DB, DC, DD), as a device font substituted for a TrueType font, or as glyph
// shapes (registered once in the printer glyph cache and shown by address, or sent with
// the text in DE and DF); it also draws the opaque rectangle and the underline and
// strike-out rectangles of the call.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

// Glyph kinds: the printer glyph cache's kind key and the glyph block they choose.
#define GLYPH_KIND_BITMAP 0x21
#define GLYPH_KIND_OUTLINE 0x11
#define GLYPH_KIND_OUTLINE_BLACK 0x12

BOOL DDI_DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                    RECTL* opaque, BRUSHOBJ* foreBrush, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix);
// How the engine keeps the glyphs of a font for this device.
ULONG DDI_DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font);

// One batch of glyphs with its characters (NULL when the string has none).
BOOL DrawGlyphsEx(DEVDATA* pdev, BRUSHOBJ* brush, ULONG count, const GLYPHPOS* glyphs, FONTOBJ* font,
                  STROBJ* string, LPCWSTR characters, MIX mix);
// A run that the device font covers.
BOOL DrawGlyphs(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, STROBJ* string, const GLYPHPOS* glyphs,
                ULONG count, LPCWSTR characters, MIX mix);
// A run as device-font strings in the font numbered fontNumber.
BOOL DrawGDIStrings(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, STROBJ* string, const GLYPHPOS* glyphs,
                    ULONG count, WORD fontNumber, MIX mix, LPCWSTR characters);
// A run sent as glyph shapes: through the printer glyph cache or with the text.
BOOL DrawGDITT(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, STROBJ* string, const GLYPHPOS* glyphs,
               ULONG count, LPCWSTR characters, MIX mix);
BOOL DrawGDIFontStream(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count,
                       LPCWSTR characters, MIX mix);
BOOL DrawGDIDirectData(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count,
                       MIX mix);
BOOL DrawGDIBitmap(DEVDATA* pdev, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count);
BOOL DrawGDIOutline(DEVDATA* pdev, BRUSHOBJ* brush, FONTOBJ* font, const GLYPHPOS* glyphs, ULONG count,
                    MIX mix);

// The raster operation and colour of text for target (AL, then AM or the stamp pattern).
BOOL SetStringColor(DEVDATA* pdev, BRUSHOBJ* brush, ULONG target, MIX mix);
// The font number of a device font with its italic and bold bits.
WORD GetDevFontIDforQueryFont(DEVDATA* pdev, FONTOBJ* font);
// The font matrix of DB: the font's transform times the face's em, the second pair
// negated; 1, or 0 without a transform.
BOOL GetFontXform(FLOATL matrix[6], FONTOBJ* font, const IFIMETRICS* face);
// The metrics of the font's face: the device face's of the table for a device font, the
// engine's for any other; NULL when there are none.
const IFIMETRICS* GetFaceMetrics(DEVDATA* pdev, FONTOBJ* font);
// The run mode of glyph positions: 1 all on the first glyph's y, 2 all on its x, 3 else.
BYTE GetRunMode(const GLYPHPOS* glyphs, ULONG count);
