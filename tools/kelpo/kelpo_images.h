// The image records of KELPO on a page raster: palettes ("AV"), images with their masks
// ("CQ", "Cq") and masks painted with the brush ("CP", "Cp").
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "kelpo_reader.h"

namespace kavkelpo {

class ImageDrawer {
public:
    // Whether the record is one of this drawer's.
    static bool handles(const std::string& op);
    // Whether the record sets what later records use (a palette), so that it must reach the
    // drawer also on a side that is not drawn; the others only paint.
    static bool teaches(const std::string& op) { return op == "AV"; }
    // Draws or takes in the record. `cr` is in the page's coordinates (the logical page's
    // matrix applied, clip set) and its source is the current brush, which masks paint
    // with. False with the reason when the record cannot be drawn.
    bool draw(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why);
    // A new job forgets the palettes of the last.
    void reset();

    // A palette as "AV" or an image gives it: its colour kind (the grey kinds 8 and 10
    // take one byte an entry, the colour kinds 9 and 11 three, blue, green, red) and bytes.
    struct Palette {
        int kind = 0;
        std::vector<uint8_t> bytes;
    };

    // The picture of an image record without drawing it: w x h pixels of cairo's RGB24
    // (0x00RRGGBB), or ARGB32 when the record has a mask (transparent where the mask
    // leaves the page). False with the reason when the record cannot be decoded.
    bool picture(const Item& item, std::span<const uint8_t> bytes, std::vector<uint32_t>& pixels,
                 bool& masked, std::string& why) const;

private:
    bool drawImage(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why) const;
    bool drawMask(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why) const;

    std::map<int, Palette> palettes_; // by id
    const Palette* last_ = nullptr;   // the palette of the latest "AV", which kind 15 uses
};

} // namespace kavkelpo
