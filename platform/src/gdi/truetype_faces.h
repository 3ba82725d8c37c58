// TrueType faces of the machine's Fonts folder realised for a device: the face a
// logical font asks for, and a FONTOBJ whose metrics and glyphs FreeType gives at the
// device's resolution.
#pragma once

#include <string>
#include <vector>

#include "engine/engine_drawing.h"
#include "gdi_internal.h"

namespace kavplat::gdi {

// The face of the Fonts folder for a logical font: a face of the family its face name
// names (a leading '@', the vertical form of a face, left out), else one of the default
// family (the first fixed-pitch family for a font that
// asks for fixed pitch or the modern family, the first variable-pitch one otherwise);
// within the family the face nearest in weight and slant. False when the folder holds
// no TrueType face.
bool choose_truetype_face(const LOGFONTW& lf, Face& face);

// The faces a realisation of the logical font in the chosen face falls back on for a
// character the chosen face lacks: one face of each other family of the Fonts folder
// but the symbol faces, in enumeration order, the one nearest in weight and slant.
std::vector<Face> fallback_faces(const LOGFONTW& lf, const Face& chosen);

// What the text road needs of a realisation besides its FONTOBJ.
struct TrueTypeInfo {
    const IFIMETRICS* metrics = nullptr; // of the face, in design units
    double scaleX = 0, scaleY = 0;       // design units to device pixels
    bool fixedPitch = false;
    bool vertical = false;  // an '@' face: the string runs downward, each glyph an em
    void* source = nullptr; // the realisation's glyph source, for truetype_glyph_index
};

// The face realised for the logical font on a device of dpiX x dpiY pixels per inch:
// the em height from lfHeight (negative: the em, positive: the cell, 0: 10 points), the
// width from lfWidth (0: square pixels of the em), FO_SIM_BOLD and FO_SIM_ITALIC when
// the font asks for bold or italic that the face lacks. NULL with the last error when
// the face's file cannot be read as a font (it is outside input) or the size cannot be
// realised.
engine::FontHolder realize_truetype(const Face& face, const LOGFONTW& lf, ULONG dpiX, ULONG dpiY,
                                    TrueTypeInfo& info);
// The same at the em of another realisation (emX by emY device pixels), whatever the
// logical font's height and width say: a fallback face's glyphs then stand as tall as
// those of the face it stands in for.
engine::FontHolder realize_truetype_at(const Face& face, const LOGFONTW& lf, ULONG dpiX, ULONG dpiY,
                                       double emX, double emY, TrueTypeInfo& info);

// The face's glyph index of a character (0, the face's missing glyph, when it has none).
HGLYPH truetype_glyph_index(void* source, char16_t c);

// While a realisation's glyphs are held (the calls nest), the data its glyph calls hand
// out stay where they are: the kept glyphs are not dropped when they outgrow their
// bound, but at the first glyph call made after the last hold ends.
void truetype_hold_glyphs(void* source, bool hold);

} // namespace kavplat::gdi
