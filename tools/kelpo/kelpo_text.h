// The text records of KELPO on a page raster: device fonts and their strings ("DA", "DN",
// "DC", "Dc", "DD", "Dd"), glyph runs ("DE", "De", "DF", "Df") and the printer's glyph
// memory ("DL", "DH", "DM", "Dm", "DI", "Di", "DJ").
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>

#include "kelpo_reader.h"

namespace kavkelpo {

class TextDrawer {
public:
    static bool handles(const std::string& op);
    // Draws or takes in the record. `cr` is in the page's coordinates (the logical page's
    // matrix applied, clip set) and its source is the text colour. False with the reason
    // when the record cannot be drawn.
    bool draw(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why);
    // A new job forgets the glyphs and fonts of the last.
    void reset();
};

} // namespace kavkelpo
