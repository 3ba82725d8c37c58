// Pixels of a bitmap as the memory-context drawing reads and writes them: the raw
// values of its engine surface and their colours (0x00RRGGBB) through the bitmap's
// colour table or bit fields.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "gdi/drawing_state.h"
#include "winapi/gdi_text.h"

namespace kavplat::gdi {

// A locked bitmap surface and how its colours read.
struct Canvas {
    SURFOBJ* so = nullptr;
    ULONG bits = 0;
    USHORT palType = PAL_BGR;
    const std::vector<ULONG>* palette = nullptr;
    LONG width() const { return so->sizlBitmap.cx; }
    LONG height() const { return so->sizlBitmap.cy; }
    bool monochrome() const { return bits == 1; }
    // The raw value at (x, y) and its setting, as the engine's get_pixel and put_pixel,
    // read in place for whole-byte pixels.
    const BYTE* row(LONG y) const { return static_cast<const BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta; }
    BYTE* row(LONG y) { return static_cast<BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta; }
    ULONG raw(LONG x, LONG y) const {
        if (bits == 32) {
            ULONG v;
            std::memcpy(&v, row(y) + size_t(x) * 4, 4);
            return v;
        }
        if (bits == 24) {
            const BYTE* p = row(y) + size_t(x) * 3;
            return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16;
        }
        return engine::get_pixel(*so, x, y);
    }
    void set_raw(LONG x, LONG y, ULONG v) {
        if (bits == 32) {
            std::memcpy(row(y) + size_t(x) * 4, &v, 4);
        } else if (bits == 24) {
            BYTE* p = row(y) + size_t(x) * 3;
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 8);
            p[2] = BYTE(v >> 16);
        } else {
            engine::put_pixel(*so, x, y, v);
        }
    }
};

// Locks a bitmap's surface; false when it has none.
bool open_canvas(const Bitmap& bitmap, Canvas& c);
void close_canvas(Canvas& c);

// The colour of a raw value and the raw value of a colour (the nearest entry of an
// indexed table).
ULONG canvas_colour(const Canvas& c, ULONG raw);
ULONG canvas_raw(const Canvas& c, ULONG colour);

// The colour table of the 8-bit pictures that GetDIBits hands out and of 8-bit
// compatible bitmaps: a 6x6x6 cube (index r*36 + g*6 + b, levels 0, 51, ..., 255),
// then 40 greys.
const std::vector<ULONG>& standard_palette();

// The screen's bits per pixel: the machine setting "ScreenBitsPerPixel" (8, 16, 24
// or 32), 32 when absent or another value.
ULONG screen_bits();

// Memory-context drawing: false when hdc is no memory context (nothing done, no error
// set), else done is the call's result.
bool memory_pat_blt(HDC hdc, int x, int y, int w, int h, DWORD rop, BOOL& done);
bool memory_blt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop,
                BOOL& done);

// ---- what the memory-context drawing sources share ----

// The ternary operation on raw values: bit i of rop3 is the result for pattern, source
// and destination bits (P << 2 | S << 1 | D) = i.
ULONG apply_rop3(BYTE rop3, ULONG p, ULONG s, ULONG d);

// The brush of a call as raw values of the destination, pixel by pixel (patterns tile
// from the brush origin 0,0).
struct BrushSource {
    const Brush* brush = nullptr;
    ULONG solid = 0;
    ULONG fore = 0, back = 0; // hatch lines and gaps; a monochrome pattern's 0 and 1
    Canvas pattern;
    bool patternMono = false;
    std::vector<ULONG> patternPalette;
    ULONG at(const Canvas& dst, LONG x, LONG y) const;
};
// Opens the context's selected brush for the canvas (close pattern after).
void open_brush(const Canvas& dst, const DrawingState& s, BrushSource& b);
// A rectangle cut to the bitmap and the context's clip.
RECTL cut(const Canvas& c, const DrawingState& s, RECTL r);

// The ternary code of a raster operation and what it uses.
inline BYTE rop3_of(DWORD rop) {
    return BYTE(rop >> 16);
}
inline bool uses_source(BYTE rop3) {
    return ((rop3 >> 2) ^ rop3) & 0x33;
}
inline bool uses_pattern(BYTE rop3) {
    return ((rop3 >> 4) ^ rop3) & 0x0F;
}

// Memory-context text at the context's text alignment: false when hdc is no memory
// context, else done is the result.
bool memory_text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                     const INT* dx, BOOL& done);
bool memory_text_extent(HDC hdc, LPCWSTR text, int count, SIZE& size, BOOL& done);
bool memory_text_metrics(HDC hdc, TEXTMETRICW& tm, BOOL& done);

// Memory-context figures (device pixels): false when hdc is no memory context.
enum class Figure { Rectangle, Ellipse, Polygon, Polyline };
bool memory_figure(HDC hdc, Figure figure, const POINT* points, size_t count, BOOL& done);
bool memory_move_to(HDC hdc, int x, int y, POINT* previous, BOOL& done);
bool memory_line_to(HDC hdc, int x, int y, BOOL& done);

} // namespace kavplat::gdi

namespace kavplat::gdi {

// One entry of the draw log as the drawing calls add it.
struct DrawLogEntry {
    int kind = 0;
    HBITMAP bitmap = nullptr;
    RECT rect{};
    std::vector<POINT> points;
    std::u16string text;
    DWORD resourceId = 0;
    COLORREF penColour = CLR_INVALID, brushColour = CLR_INVALID;
    COLORREF textColour = 0, bkColour = 0;
    int bkMode = 0;
    HBITMAP source = nullptr;
    RECT clip{}; // texts: the part of the bitmap the text can show in
};
// True while the log is on (then the call adds its entry with draw_log_add).
bool draw_log_on();
void draw_log_add(DrawLogEntry entry);
// The context's colours into an entry.
void draw_log_colours(const DrawingState& s, const Bitmap* bitmap, DrawLogEntry& entry);

} // namespace kavplat::gdi
