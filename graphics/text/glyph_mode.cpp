// How the engine keeps the glyphs of a font for this device.
#include "text/text_output.h"

namespace {
constexpr ULONG kGlyphsAsBitmaps = 1;
}

ULONG DDI_DrvGetGlyphMode(DHPDEV, FONTOBJ*) {
    return kGlyphsAsBitmaps;
}
