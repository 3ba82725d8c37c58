// The text records of KELPO on a page raster: device fonts and their strings ("DA", "DB",
// "Db", "DC", "Dc", "DD", "Dd"), glyph runs ("DE", "De", "DF", "Df") and the printer's glyph
// memory ("DL", "DH", "DM", "Dm", "DI", "Di", "DJ", "DN").
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kelpo_reader.h"

struct FT_FaceRec_;

namespace kavkelpo {

// One glyph's shape as a glyph block gives it, in the page's units from the glyph
// position (y downward).
struct GlyphShape {
    bool bitmap = false;
    // bitmap: the top-left corner's offset, the size in pixels, rows of rowBytes bytes
    // (leftmost pixel in the most significant bit, 1 ink)
    double originX = 0, originY = 0;
    uint32_t w = 0, h = 0, rowBytes = 0;
    std::vector<uint8_t> rows;
    // outline: the path as cairo draws it (move, line, curve and close elements)
    std::vector<cairo_path_data_t> path;
};

// The glyph block `block` (its bytes whole, from its first u32) as a shape; false with the
// reason when the block is damaged.
bool read_glyph_block(std::span<const uint8_t> block, GlyphShape& shape, std::string& why);

// The device faces on this machine that stand in for the printer's own.
struct DeviceFaces;

class TextDrawer {
public:
    TextDrawer();
    ~TextDrawer();
    TextDrawer(const TextDrawer&) = delete;
    TextDrawer& operator=(const TextDrawer&) = delete;

    static bool handles(const std::string& op);
    // Whether the record only changes what later records draw (the device font, the font
    // size, the glyph memory): a side that is not drawn must still pass it on.
    static bool teaches(const std::string& op) {
        return op == "DA" || op == "DB" || op == "Db" || op == "DL" || op == "DH" || op == "DJ" || op == "DN";
    }
    // Draws or takes in the record. `cr` is in the page's coordinates (the logical page's
    // matrix applied, clip set) and its source is the text colour. False with the reason
    // when the record cannot be drawn.
    bool draw(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why);
    // A new job forgets the glyphs and fonts of the last.
    void reset();
    // The ANSI code page of the send sheet's texts ("Dd" along 2); 1252 unless set.
    void setCodePage(unsigned codePage) { codePage_ = codePage; }

private:
    bool drawGlyph(const GlyphShape& shape, double x, double y, cairo_t* cr);
    bool drawRun(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why);
    bool keep(const Item& item, std::span<const uint8_t> bytes, uint64_t address, std::string& why);
    bool show(const Item& item, uint64_t address, cairo_t* cr, std::string& why);
    bool move(uint64_t from, uint64_t to, std::string& why);
    bool drawString(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why);
    bool drawCharacters(const std::u32string& characters, const std::vector<double>& at, double y,
                        FT_FaceRec_* face, cairo_t* cr, std::string& why);

    std::map<uint64_t, GlyphShape> kept_;       // the glyph memory by address
    uint64_t keptBytes_ = 0;                    // of the shapes kept
    int font_ = -1;                             // the DA value; -1 none selected
    double fontMatrix_[6] = {0, 0, 0, 0, 0, 0}; // of "DB"/"Db": the em in page units; zero: none set
    unsigned codePage_ = 1252;
    std::unique_ptr<DeviceFaces> faces_;
};

} // namespace kavkelpo
