// Pixels of a bitmap as the memory-context drawing reads and writes them: the raw
// values of its engine surface and their colours (0x00RRGGBB) through the bitmap's
// colour table or bit fields.
#pragma once

#include <vector>

#include "gdi/drawing_state.h"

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

} // namespace kavplat::gdi
