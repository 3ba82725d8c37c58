// One printed side at a time: its page raster (white paper at the chosen resolution), the
// printer's graphics state, and the drawing of every record on the raster. The render loop
// (kelpo_render.cpp) opens, shows and closes sides; this drawer does everything between.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kelpo_images.h"
#include "kelpo_reader.h"
#include "kelpo_render.h"
#include "kelpo_text.h"

namespace kavkelpo {

// A colour on the raster, 0 to 1 each.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// What a pen or a brush paints with.
struct Paint {
    enum Kind : uint8_t { Solid, Hatch, Mask, Colour } kind = Solid;
    Rgb colour;
    int hatch = 1;              // hatch style 2 to 7
    double x = 0, y = 0;        // the pattern's origin in the logical page's coordinates
    const Part* part = nullptr; // pattern bits or pixels (points into `pattern`)
    Part pattern;
    uint32_t w = 0, h = 0;
};

// The background of a target: opaque or transparent, and its colour.
struct Background {
    bool opaque = false;
    Rgb colour{1, 1, 1};
};

// The graphics state the records set; a page init puts it back to these defaults.
struct GraphicsState {
    double width = 1; // of the pen, in the logical page's units
    int cap = 1;      // 1 flat, 2 round, 3 square
    int join = 1;     // 1 miter, 2 round, 3 bevel
    double miter = 10;
    std::vector<double> dashes; // empty: solid
    double dashStart = 0;
    bool thinLine = false;
    int flags = 0;
    int fillRule = 1;    // 1 alternate, 2 winding
    int drawMode = 2;    // 1 stroke, 2 fill, 3 both
    uint8_t rop3 = 0xF0; // the raster operation as a ternary code, pattern over destination
    double patternDpi = 600;
    Paint pen, brush;
    Background penBack, brushBack;
};

// Combines a drawing (an ARGB32 surface, fully covered or not covered per pixel) with the
// page raster (RGB24) by the ternary raster operation rop3: per pixel where the drawing
// covers, each bit of the result is bit ((P << 2) | (S << 1) | D) of rop3, with S the
// drawing, P the pattern colour (the drawing itself when `pattern` is null) and D the
// raster. (x, y) is where the drawing's first pixel lies on the raster.
void combine_rop3(cairo_surface_t* page, cairo_surface_t* drawing, int x, int y, uint8_t rop3,
                  const uint8_t* pattern);

// The ternary code of a raster-operation record: kind 1 a binary mix 1 to 16, kind 2 a
// ternary code, kind 3 a quaternary one (its foreground byte). False for another kind.
bool rop3_of(int kind, uint32_t code, uint8_t& rop3);

class PageDrawer {
public:
    PageDrawer(std::span<const uint8_t> bytes, const RenderOptions& options);
    ~PageDrawer();
    PageDrawer(const PageDrawer&) = delete;
    PageDrawer& operator=(const PageDrawer&) = delete;

    // A new job: the image and text drawers forget palettes, fonts and glyphs.
    void newJob();
    // Opens a side of the paper's size; nothing is drawn for a side that is not wanted.
    void start(const Side& side, double widthMm, double lengthMm, bool wanted);
    // Paper direction 1 to 4 ("AA" or the page store's start-page block).
    void direction(int direction);
    // The logical page's matrix from the item's "matrix" ("Aa", a set-coordinate block).
    void matrix(const Item& item);
    // Any other record of an open side.
    void draw(const Item& item);
    // Makes the raster ready for the sink (allocated, flushed).
    void finish();
    void close();

    bool open() const { return open_; }
    bool shown() const { return shown_; }
    void markShown() { shown_ = true; }
    bool wanted() const { return wanted_; }
    Side& side() { return side_; }
    const GraphicsState& state() const { return state_; }

private:
    bool raster();
    void resetState();
    void applyMatrix();
    bool drawRecord(const Item& item, std::string& why);
    // A state record taken in: true; false with why set when it cannot be, false with
    // why empty when the record is no state record.
    bool state(const Item& item, std::string& why);
    bool dispatch(const Item& item, std::string& why);
    Paint* target(const Item& item, Background** back);
    cairo_pattern_t* pattern(const Paint& paint, const Background& back);
    void source(const Paint& paint, const Background& back);
    void pen();
    double dashes(const double box[4]) const;
    bool render(int mode);
    bool figure(std::string& why);
    bool near(const std::vector<double>& xy) const;
    bool beyond(std::string& why);
    template <class Ink>
    void paint(const Ink& ink, const uint8_t* patternColour = nullptr, const double* box = nullptr);
    void notDrawn(const Item& item, const std::string& why);

    std::span<const uint8_t> bytes_;
    const RenderOptions& options_;
    ImageDrawer images_;
    TextDrawer text_;
    Side side_;
    bool open_ = false, shown_ = false, wanted_ = false;
    double widthPt_ = 0, lengthPt_ = 0; // of the paper as fed
    int direction_ = 1;
    cairo_matrix_t sheet_{};   // paper points (y up) to raster pixels
    cairo_matrix_t logical_{}; // the logical page's coordinates to paper points
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool beyond_ = false; // a point of the path being built lies beyond any sheet
    GraphicsState state_;
    double jobPatternDpi_ = 600; // "FA" stands before the pages
};

} // namespace kavkelpo
