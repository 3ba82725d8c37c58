// The image records of KELPO on a page raster: palettes ("AV"), images with their masks
// ("CQ", "Cq") and masks painted with the brush ("CP", "Cp").
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>

#include "kelpo_reader.h"

namespace kavkelpo {

class ImageDrawer {
public:
    // Whether the record is one of this drawer's.
    static bool handles(const std::string& op);
    // Draws or takes in the record. `cr` is in the page's coordinates (the logical page's
    // matrix applied, clip set) and its source is the current brush, which masks paint
    // with. False with the reason when the record cannot be drawn.
    bool draw(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why);
    // A new job forgets the palettes of the last.
    void reset();
};

} // namespace kavkelpo
