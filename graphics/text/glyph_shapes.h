// The shapes of glyphs as the glyph blocks of the text records carry them: bitmaps from
// the engine's glyph bits, outlines from its glyph paths.
#pragma once

#include "devdata.h"
#include "stream_writers/drawing_writers.h"
#include "winapi/engine.h"

// One glyph's block description and the engine memory that holds its rows or points.
struct GlyphShape {
    TvkGlyph glyph;
    void* memory;
};

// The glyph's bitmap (the position entry's bits, else the font's) or its outline (the
// font's path, in the float form when floatForm, with the block flags given). FALSE
// when the font has no such shape for it, it does not fit a block, or no memory.
BOOL GetBitmapShape(FONTOBJ* font, const GLYPHPOS* glyph, GlyphShape* out);
BOOL GetOutline(FONTOBJ* font, HGLYPH hg, BOOL floatForm, DWORD flags, GlyphShape* out);
void FreeGlyphShape(GlyphShape* shape);
// The bytes of the glyph's block; 0 when it cannot be written.
DWORD GetCharSize(const GlyphShape* shape);

// Shapes of a run of glyphs, freed together.
struct GlyphShapes {
    ULONG count = 0;
    GlyphShape* shapes = nullptr;
    TvkGlyph* glyphs = nullptr; // the blocks in run order, for the run writers
    POINTL* positions = nullptr;
    ~GlyphShapes();
    BOOL allocate(ULONG n);
};
