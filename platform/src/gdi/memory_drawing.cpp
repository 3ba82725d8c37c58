// Drawing into the bitmap of a memory context, rasterised here pixel by pixel: PatBlt,
// BitBlt and StretchBlt with any ternary raster operation, FillRect, GetPixel and
// SetPixel, compatible bitmaps (monochrome for a memory context whose first bitmap is
// still selected, the screen's depth otherwise) and GetDIBits. Raw values of the same
// layout combine bit by bit; between layouts a colour goes through its colour, and
// monochrome meets colour as the contexts' text and background colours say.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gdi/gdi_internal.h"
#include "gdi/memory_canvas.h"
#include "kavplat_draw_log.h"
#include "winapi/user.h"

namespace kavplat::gdi {

// Locks the bitmap's surface and describes its pixels in c. On failure c.so is null, so passing c
// to close_canvas afterwards does nothing; on success the caller has to close it, or the surface
// stays locked.
bool open_canvas(const Bitmap& bitmap, Canvas& c) {
    c.so = bitmap.surface ? EngLockSurface(bitmap.surface) : nullptr;
    if (c.so == nullptr)
        return false;
    c.bits = engine::format_bits(c.so->iBitmapFormat);
    c.palType = bitmap.palType;
    // The canvas borrows the palette rather than copying it, so the bitmap must outlive the
    // canvas.
    c.palette = &bitmap.palette;
    return true;
}

void close_canvas(Canvas& c) {
    if (c.so)
        EngUnlockSurface(c.so);
    // Clearing the pointer makes a second close harmless, which the drawing code relies on when it
    // closes pattern canvases that were not opened.
    c.so = nullptr;
}

namespace {

// A field of v under mask, scaled to 8 bits; and back.
ULONG field_to_8(ULONG v, ULONG mask) {
    // Without this test the search for the lowest set bit below would not end, as a zero mask has
    // none.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const ULONG top = mask >> shift;
    // With mask 0x7C00 the shift is 10 and top is 31, so a field of 16 becomes 16 * 255 / 31 =
    // 131.
    return ((v & mask) >> shift) * 255 / top;
}
ULONG field_from_8(ULONG level, ULONG mask) {
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const ULONG top = mask >> shift;
    // Adding 127 rounds to the nearest step, so levels made by field_to_8 return to their field:
    // 131 under a 5-bit mask gives (131 * 31 + 127) / 255 = 16.
    return ((level * top + 127) / 255) << shift;
}

const std::vector<ULONG>& monochrome_palette() {
    static const std::vector<ULONG> p = {0x000000, 0xFFFFFF};
    return p;
}

// The 16 colours of 4-bit pictures: evenly spread over the standard 256.
const std::vector<ULONG>& sixteen_palette() {
    static const std::vector<ULONG> p = [] {
        std::vector<ULONG> t;
        // The indices run 0, 14, 28, 43 and so on up to 215, the last entry of the colour cube, so
        // the first colour is black, the last is white and the greys after the cube are not used.
        for (ULONG i = 0; i < 16; ++i)
            t.push_back(standard_palette()[i * 215 / 15]);
        return t;
    }();
    return p;
}

// The masks of a 16-bit bitmap without its own: 5 bits each.
constexpr ULONG k555[3] = {0x7C00, 0x03E0, 0x001F};

// The bitmap's own palette wins when it has entries. The result is a reference into that palette
// or into a static table, so it must not be kept longer than the bitmap.
const std::vector<ULONG>& indexed_table(const Canvas& c) {
    if (c.palette && !c.palette->empty())
        return *c.palette;
    return c.bits == 1 ? monochrome_palette() : standard_palette();
}

// Returns the index with the smallest sum of squared channel differences, over the low 24 bits. On
// a tie the lower index wins, since a later entry must be strictly closer, and an empty table
// gives 0.
ULONG nearest(const std::vector<ULONG>& table, ULONG colour) {
    ULONG best = 0;
    // A negative distance means no entry has been measured yet, so the first one is taken whatever
    // its distance.
    long bestDistance = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        long d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const long delta = long((table[i] >> shift) & 0xFF) - long((colour >> shift) & 0xFF);
            d += delta * delta;
        }
        if (bestDistance < 0 || d < bestDistance) {
            best = ULONG(i);
            bestDistance = d;
            if (d == 0)
                break;
        }
    }
    return best;
}

// The nearest entries of the colours looked up lately, by a hash of the colour: a
// picture mostly repeats a few colours.
struct NearestCache {
    static constexpr size_t kSlots = 256;
    ULONG colours[kSlots];
    ULONG indices[kSlots];
    // Tells filled slots from fresh ones; the other two arrays start uninitialised and must not be
    // read before their slot is marked.
    bool known[kSlots] = {};
    // Each slot holds one colour, and a different colour with the same hash replaces it. The table
    // is not part of the key, so one cache must serve a single, unchanging table.
    ULONG index(const std::vector<ULONG>& table, ULONG colour) {
        const size_t slot = ((colour * 0x9E3779B1u) >> 24) % kSlots;
        if (!known[slot] || colours[slot] != colour) {
            colours[slot] = colour;
            indices[slot] = nearest(table, colour);
            known[slot] = true;
        }
        return indices[slot];
    }
};

// The ternary raster operations that copy the source and the pattern.
constexpr BYTE kSourceCopy = 0xCC;
constexpr BYTE kPatternCopy = 0xF0;

// The bits a pixel of this depth can hold: 1 for monochrome, 0xFFFFFF for 24 bits. Depth 32 is
// handled apart because shifting a 32-bit value by 32 is undefined.
ULONG raw_mask(ULONG bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

} // namespace

// A 6x6x6 colour cube in steps of 51, blue running fastest, then 40 greys, 256 entries in all. A
// cube colour sits at 36 * r + 6 * g + b, so pure red is entry 180.
const std::vector<ULONG>& standard_palette() {
    static const std::vector<ULONG> p = [] {
        std::vector<ULONG> t;
        for (ULONG r = 0; r < 6; ++r)
            for (ULONG g = 0; g < 6; ++g)
                for (ULONG b = 0; b < 6; ++b)
                    t.push_back(r * 51 << 16 | g * 51 << 8 | b * 51);
        for (ULONG i = 0; i < 40; ++i) {
            // The greys run from 6 to 248, so they do not repeat the cube's black and white.
            const ULONG level = (i + 1) * 255 / 41;
            t.push_back(level << 16 | level << 8 | level);
        }
        return t;
    }();
    return p;
}

// Turns a stored pixel value into 0xRRGGBB. An index beyond the table reads as black instead of
// running past its end.
ULONG canvas_colour(const Canvas& c, ULONG raw) {
    if (c.bits <= 8) {
        const std::vector<ULONG>& table = indexed_table(c);
        return raw < table.size() ? table[raw] : 0;
    }
    if (c.bits == 16 || c.palType == PAL_BITFIELDS) {
        // The bitmap's palette holds the red, green and blue masks here, in that order; with fewer
        // than three entries the 5-bit masks are used.
        const ULONG* masks =
            c.palType == PAL_BITFIELDS && c.palette && c.palette->size() >= 3 ? c.palette->data() : k555;
        return field_to_8(raw, masks[0]) << 16 | field_to_8(raw, masks[1]) << 8 | field_to_8(raw, masks[2]);
    }
    return raw & 0xFFFFFF;
}

// The reverse of canvas_colour, but not an exact one: indexed bitmaps take the nearest entry and
// masked ones round to their field width, so a colour may come back changed.
ULONG canvas_raw(const Canvas& c, ULONG colour) {
    if (c.bits <= 8)
        return nearest(indexed_table(c), colour);
    if (c.bits == 16 || c.palType == PAL_BITFIELDS) {
        const ULONG* masks =
            c.palType == PAL_BITFIELDS && c.palette && c.palette->size() >= 3 ? c.palette->data() : k555;
        return field_from_8(colour >> 16 & 0xFF, masks[0]) | field_from_8(colour >> 8 & 0xFF, masks[1]) |
               field_from_8(colour & 0xFF, masks[2]);
    }
    return colour & 0xFFFFFF;
}

ULONG screen_bits() {
    DWORD bits = 0;
    // A setting that is missing or names another depth is ignored, and the screen counts as 32
    // bits.
    if (setting_dword(u"ScreenBitsPerPixel", bits) && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return bits;
    return 32;
}

namespace {

// Sets the error and yields false in one step, so that the drawing callbacks can return it
// directly.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

} // namespace

// The ternary operation on raw values: bit i of rop3 is the result for pattern, source
// and destination bits (P << 2 | S << 1 | D) = i.
ULONG apply_rop3(BYTE rop3, ULONG p, ULONG s, ULONG d) {
    // The operations blits mostly ask for at once, the others bit by bit.
    switch (rop3) {
        case 0xCC: // SRCCOPY
            return s;
        case 0x88: // SRCAND
            return s & d;
        case 0xEE: // SRCPAINT
            return s | d;
        case 0x66: // SRCINVERT
            return s ^ d;
        case 0x44: // SRCERASE
            return s & ~d;
        case 0x33: // NOTSRCCOPY
            return ~s;
        case 0x22: // the destination where the source is 0
            return ~s & d;
        case 0xBB: // MERGEPAINT
            return ~s | d;
        case 0x55: // DSTINVERT
            return ~d;
        case 0xF0: // PATCOPY
            return p;
        case 0x5A: // PATINVERT
            return p ^ d;
        default:
            break;
    }
    // The set bits of rop3 each add one combination. For 0xB8 these are 3, 4, 5 and 7: with 3 and
    // 7 the destination stays where the source is 1, with 4 and 5 the pattern shows where it is 0.
    ULONG out = 0;
    for (int i = 0; i < 8; ++i) {
        if (((rop3 >> i) & 1) == 0)
            continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return out;
}

// Rows of the hatch styles, 8x8, top row first (bit 7 is the left pixel).
constexpr BYTE kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}, // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal cross
};

// The brush's raw value for one destination pixel, already in the destination's format. Patterns
// and hatches are anchored at 0,0 of the bitmap, so neighbouring fills line up.
ULONG BrushSource::at(const Canvas& dst, LONG x, LONG y) const {
    if (brush == nullptr || brush->style == BS_SOLID || brush->style == BS_NULL)
        return solid;
    if (brush->style == BS_HATCHED) {
        // Hatch numbers above 5 fall back to the last style, which keeps the row lookup inside the
        // table. Masking with 7 repeats the 8x8 cell, for negative coordinates too.
        const BYTE row = kHatches[std::min<ULONG>(brush->hatch, 5)][y & 7];
        return (row >> (7 - (x & 7))) & 1 ? fore : back;
    }
    // A pattern whose surface could not be locked falls back to the plain brush colour.
    if (pattern.so == nullptr)
        return solid;
    // The remainder takes the sign of x, so negative coordinates need the size added: with width
    // 8, x = -1 gives -1 and then column 7.
    const LONG px = x % pattern.width(), py = y % pattern.height();
    const ULONG raw = engine::get_pixel(*pattern.so, px < 0 ? px + pattern.width() : px,
                                        py < 0 ? py + pattern.height() : py);
    // On a colour destination a 0 bit of a monochrome pattern takes the text colour and a 1 bit
    // the background colour.
    if (patternMono && !dst.monochrome())
        return raw ? back : fore;
    return canvas_raw(dst, canvas_colour(pattern, raw));
}

void open_brush(const Canvas& dst, const DrawingState& s, BrushSource& b) {
    b.brush = s.brush.get();
    b.solid = canvas_raw(dst, device_colour(s.brush->colour));
    // For a hatched brush the lines take the brush colour and the gaps the background; a
    // monochrome pattern replaces both below.
    b.fore = b.solid;
    b.back = canvas_raw(dst, device_colour(s.bkColour));
    if (s.brush->pattern != nullptr) {
        b.pattern.so = EngLockSurface(s.brush->pattern);
        if (b.pattern.so) {
            b.pattern.bits = engine::format_bits(b.pattern.so->iBitmapFormat);
            b.pattern.palType = s.brush->palType;
            b.patternPalette = s.brush->palette;
            // The canvas points at a member of b itself, so b must not be copied or moved between
            // here and its last use.
            b.pattern.palette = &b.patternPalette;
            b.patternMono = b.pattern.bits == 1;
            if (b.patternMono) {
                b.fore = canvas_raw(dst, device_colour(s.textColour));
                b.back = canvas_raw(dst, device_colour(s.bkColour));
            }
        }
    }
}

// The target rectangle cut to the bitmap and the clip.
RECTL cut(const Canvas& c, const DrawingState& s, RECTL r) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, c.width());
    r.bottom = std::min<LONG>(r.bottom, c.height());
    if (s.clipRectSet) {
        r.left = std::max(r.left, s.clipRect.left);
        r.top = std::max(r.top, s.clipRect.top);
        r.right = std::min(r.right, s.clipRect.right);
        r.bottom = std::min(r.bottom, s.clipRect.bottom);
    }
    return r;
}

namespace {

// Turns a corner and a signed extent into ordered edges: x = 10 with w = -4 gives 6 to 10. The
// 64-bit sums cannot overflow, and the clamp keeps later differences of two edges within a LONG.
RECTL ordered(int64_t x, int64_t y, int64_t w, int64_t h) {
    auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, -0x7FFFFFF, 0x7FFFFFF)); };
    return RECTL{clamp(std::min(x, x + w)), clamp(std::min(y, y + h)), clamp(std::max(x, x + w)),
                 clamp(std::max(y, y + h))};
}

// A source-less operation over a rectangle of the canvas.
void pattern_fill(Canvas& dst, const DrawingState& s, RECTL r, BYTE rop3) {
    r = cut(dst, s, r);
    BrushSource brush;
    if (uses_pattern(rop3))
        open_brush(dst, s, brush);
    const ULONG mask = raw_mask(dst.bits);
    const bool solid =
        brush.brush == nullptr || brush.brush->style == BS_SOLID || brush.brush->style == BS_NULL;
    // Needs whole bytes per pixel, since at 1 or 4 bits a byte holds several pixels and the edges
    // of the rectangle could fall inside one. An empty width is kept out because it could turn
    // into a huge unsigned size.
    if (rop3 == kPatternCopy && solid && dst.bits % 8 == 0 && r.left < r.right) {
        // A solid brush copied: its raw value row after row.
        const size_t bytes = dst.bits / 8, width = size_t(r.right - r.left) * bytes;
        std::vector<BYTE> line(width);
        const ULONG value = brush.solid & mask;
        // The low byte goes first: at 24 bits the value 0x112233 is stored as 33 22 11.
        for (size_t at = 0; at < width; at += bytes)
            for (size_t b = 0; b < bytes; ++b)
                line[at + b] = BYTE(value >> (8 * b));
        // The row offset is computed in signed 64 bits, so a surface with a negative stride works
        // as well.
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(static_cast<BYTE*>(dst.so->pvScan0) + int64_t(y) * dst.so->lDelta +
                            size_t(r.left) * bytes,
                        line.data(), width);
        close_canvas(brush.pattern);
        return;
    }
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) {
            const ULONG p = uses_pattern(rop3) ? brush.at(dst, x, y) : 0;
            // The source is passed as 0 because callers come here with operations that do not use
            // one. The mask removes bits that inverted operands set above the pixel's depth.
            dst.set_raw(x, y, apply_rop3(rop3, p, 0, dst.raw(x, y)) & mask);
        }
    close_canvas(brush.pattern);
}

// What a source context lends a blit: its bitmap and its background colour (the
// colour that turns white when colour meets monochrome).
struct SourceInfo {
    // Shared ownership keeps the source bitmap alive after the callback that fetched it has
    // returned.
    std::shared_ptr<Bitmap> bitmap;
    COLORREF bkColour = 0xFFFFFF;
};

} // namespace

// The return value tells whether hdc is a memory context; how the drawing went is reported
// separately through done.
bool memory_pat_blt(HDC hdc, int x, int y, int w, int h, DWORD rop, BOOL& done) {
    const BYTE rop3 = rop3_of(rop);
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            // There is no source to read here, so an operation that needs one is refused.
            // memory_blt also ends up here when it is called with a null source context.
            if (uses_source(rop3))
                return fail(ERROR_INVALID_PARAMETER);
            Canvas dst;
            if (!bitmap || !open_canvas(*bitmap, dst))
                return true; // the first bitmap has no pixels to change
            pattern_fill(dst, s, ordered(x, y, w, h), rop3);
            close_canvas(dst);
            return true;
        },
        isMemory);
    return isMemory;
}

// Works in two steps, first noting the source's bitmap and background colour, then drawing inside
// the destination's callback. Same-sized copies of one layout go by rows, the rest pixel by pixel
// through conversion, scaling and the raster operation.
bool memory_blt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop,
                BOOL& done) {
    const BYTE rop3 = rop3_of(rop);
    if (src == nullptr || !uses_source(rop3))
        return memory_pat_blt(hdc, x, y, w, h, rop, done);
    bool isMemory = false;
    // The source's part is taken before the destination is locked (they may be one).
    SourceInfo source;
    bool sourceIsMemory = false;
    with_memory_drawing(
        src,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            source.bitmap = bitmap;
            source.bkColour = s.bkColour;
            return true;
        },
        sourceIsMemory);
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            Canvas from;
            // A source that is not a memory context, or whose bitmap cannot be opened, fails here,
            // before the destination is locked.
            if (!sourceIsMemory || !source.bitmap || !open_canvas(*source.bitmap, from))
                return fail(ERROR_INVALID_HANDLE);
            // The source rectangle must have a positive size and lie wholly inside its bitmap, as
            // the pixel reads below depend on it. The sums are 64-bit so that a large xs + ws
            // cannot wrap round and pass.
            if (ws <= 0 || hs <= 0 || xs < 0 || ys < 0 || int64_t(xs) + ws > from.width() ||
                int64_t(ys) + hs > from.height()) {
                close_canvas(from);
                return fail(ERROR_INVALID_PARAMETER);
            }
            Canvas dst;
            if (!bitmap || !open_canvas(*bitmap, dst)) {
                // Nothing to draw on counts as success, but the source is already locked and has
                // to be released.
                close_canvas(from);
                return true;
            }
            // The same layout: raw values combine as they are.
            bool sameLayout = from.bits == dst.bits;
            // Equal indices mean equal colours only if both tables match, so the tables are
            // compared entry by entry.
            if (sameLayout && from.bits <= 8)
                sameLayout = indexed_table(from) == indexed_table(dst);
            // Comparing how the primaries are encoded tells apart formats of equal depth: pure
            // green is 0x03E0 with 5-bit green but 0x07E0 with 6-bit green.
            for (ULONG primary : {0xFF0000u, 0x00FF00u, 0x0000FFu})
                sameLayout = sameLayout && canvas_raw(from, primary) == canvas_raw(dst, primary);
            // A negative extent mirrors and covers the pixels from its corner back, the
            // corner included.
            const bool mirrorX = w < 0, mirrorY = h < 0;
            // With x = 10 and w = -4 the start moves to 11 and the box becomes 7 to 11, which
            // covers pixels 7, 8, 9 and 10.
            const RECTL box = ordered(mirrorX ? int64_t(x) + 1 : x, mirrorY ? int64_t(y) + 1 : y, w, h);
            const LONG bw = box.right - box.left, bh = box.bottom - box.top;
            const RECTL r = cut(dst, s, box);
            BrushSource brush;
            // The shortcut needs equal sizes, no mirroring and whole-byte pixels. The two bitmaps
            // must differ as well, because memcpy is undefined for overlapping memory.
            if (rop3 == kSourceCopy && sameLayout && from.bits % 8 == 0 && !mirrorX && !mirrorY && bw == ws &&
                bh == hs && source.bitmap != bitmap) {
                // A plain copy between two bitmaps of one layout: row by row.
                const size_t bytes = from.bits / 8;
                for (LONG ty = r.top; ty < r.bottom && r.left < r.right; ++ty) {
                    // What clipping cut from the target is skipped in the source too: with
                    // box.left = -3 and r.left = 0, column xs + 3 is the first one copied.
                    const auto* in = static_cast<const BYTE*>(from.so->pvScan0) +
                                     int64_t(ys + ty - box.top) * from.so->lDelta +
                                     size_t(xs + r.left - box.left) * bytes;
                    auto* out = static_cast<BYTE*>(dst.so->pvScan0) + int64_t(ty) * dst.so->lDelta +
                                size_t(r.left) * bytes;
                    std::memcpy(out, in, size_t(r.right - r.left) * bytes);
                }
            } else {
                // A copy of the source pixels first, so that a context blitting onto itself
                // reads what was there before.
                std::vector<ULONG> pixels(size_t(ws) * size_t(hs));
                for (int j = 0; j < hs; ++j)
                    for (int i = 0; i < ws; ++i)
                        pixels[size_t(j) * size_t(ws) + size_t(i)] = from.raw(xs + i, ys + j);
                // When colour meets monochrome, source pixels equal to this value become 1 and the
                // others 0. It comes from the source context, while fore and back below come from
                // the destination's.
                const ULONG srcBack = canvas_raw(from, device_colour(source.bkColour));
                const ULONG fore = canvas_raw(dst, device_colour(s.textColour));
                const ULONG back = canvas_raw(dst, device_colour(s.bkColour));
                // The order of the tests matters: equal layouts pass through untouched, then a
                // monochrome source picks text or background colour, then a monochrome target
                // compares with the background, and what remains is converted by colour.
                auto convert = [&](ULONG raw) -> ULONG {
                    if (sameLayout)
                        return raw;
                    if (from.monochrome())
                        return raw ? back : fore;
                    if (dst.monochrome())
                        return (raw & raw_mask(from.bits)) == srcBack ? 1 : 0;
                    return canvas_raw(dst, canvas_colour(from, raw));
                };
                if (uses_pattern(rop3))
                    open_brush(dst, s, brush);
                const ULONG mask = raw_mask(dst.bits);
                // The source column of each target column, worked out once.
                std::vector<LONG> columns(size_t(std::max<LONG>(0, r.right - r.left)));
                for (LONG tx = r.left; tx < r.right; ++tx) {
                    const int64_t ox = mirrorX ? bw - 1 - (tx - box.left) : tx - box.left;
                    // Samples at the centre of each target pixel. Shrinking 4 columns to 2 picks 1
                    // and 3, and stretching 2 to 4 picks 0, 0, 1, 1. The largest result stays
                    // below ws, as (2 * bw - 1) / (2 * bw) is less than 1. For an empty box the
                    // loop does not run, so bw is not 0 here.
                    columns[size_t(tx - r.left)] = LONG((ox * 2 + 1) * ws / (2 * int64_t(bw)));
                }
                const bool pattern = uses_pattern(rop3);
                for (LONG ty = r.top; ty < r.bottom; ++ty) {
                    const int64_t oy = mirrorY ? bh - 1 - (ty - box.top) : ty - box.top;
                    // The same centre sampling for rows, with hs and bh.
                    const LONG sy = LONG((oy * 2 + 1) * hs / (2 * int64_t(bh)));
                    const ULONG* line = &pixels[size_t(sy) * size_t(ws)];
                    for (LONG tx = r.left; tx < r.right; ++tx) {
                        const ULONG sv = convert(line[size_t(columns[size_t(tx - r.left)])]);
                        const ULONG p = pattern ? brush.at(dst, tx, ty) : 0;
                        dst.set_raw(tx, ty, apply_rop3(rop3, p, sv, dst.raw(tx, ty)) & mask);
                    }
                }
            }
            // The row copy does not open the brush; closing its canvas then does nothing.
            close_canvas(brush.pattern);
            close_canvas(dst);
            close_canvas(from);
            if (draw_log_on()) {
                DrawLogEntry entry;
                entry.kind = KAVPLAT_DRAW_BITMAP_BLIT;
                draw_log_colours(s, bitmap.get(), entry);
                // The log gets the target box before clipping, so an entry is added even when no
                // pixel was visible.
                entry.rect = box;
                entry.points = {POINT{xs, ys}, POINT{xs + ws, ys + hs}};
                entry.resourceId = source.bitmap->resourceId;
                entry.source = static_cast<HBITMAP>(source.bitmap->handle);
                draw_log_add(std::move(entry));
            }
            return true;
        },
        isMemory);
    return isMemory;
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;
namespace engine = kavplat::engine;

namespace {

// Checking the kind first is what makes the static cast valid; an unknown handle or another kind
// of object gives null.
std::shared_ptr<Bitmap> bitmap_object(HGDIOBJ h) {
    std::shared_ptr<GdiObject> o = find_object(h);
    return o && o->kind == GdiObject::Kind::Bitmap ? std::static_pointer_cast<Bitmap>(o) : nullptr;
}

// A bitmap of the engine with the layout of bits per pixel.
HBITMAP new_compatible(LONG width, LONG height, ULONG bits) {
    // Depths without a case of their own end up as 32 bits.
    ULONG format = BMF_32BPP;
    auto b = std::make_shared<Bitmap>();
    switch (bits) {
        case 1:
            format = BMF_1BPP;
            b->palType = PAL_INDEXED;
            b->palette = monochrome_palette();
            break;
        case 4:
            format = BMF_4BPP;
            b->palType = PAL_INDEXED;
            b->palette = sixteen_palette();
            break;
        case 8:
            format = BMF_8BPP;
            b->palType = PAL_INDEXED;
            b->palette = standard_palette();
            break;
        case 16:
            format = BMF_16BPP;
            b->palType = PAL_BITFIELDS;
            b->palette.assign(k555, k555 + 3);
            break;
        case 24:
            format = BMF_24BPP;
            break;
        default:
            break;
    }
    // Stride 0 and null bits leave the memory layout to the engine. Top-down puts row 0 at the
    // start, the order in which CreateBitmap copies its rows and GetDIBits counts them.
    HBITMAP bm = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
    if (bm == nullptr)
        return nullptr;
    // The engine's bitmap handle doubles as the surface handle that EngLockSurface takes; the
    // handle given to the caller is the separate one from add_object.
    b->surface = reinterpret_cast<HSURF>(bm);
    return static_cast<HBITMAP>(add_object(std::move(b)));
}

} // namespace

KAVPLAT_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (cx <= 0 || cy <= 0 || cx > 0x8000 || cy > 0x8000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool isMemory = false;
    ULONG bits = 0;
    with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState&) {
            Canvas c;
            // A memory context without an opened bitmap counts as monochrome.
            bits = bitmap && open_canvas(*bitmap, c) ? c.bits : 1;
            close_canvas(c);
            return true;
        },
        isMemory);
    if (!isMemory) {
        // A null context is accepted and gets the screen's depth; a handle that is not live is
        // refused.
        if (hdc != nullptr && !dc_is_live(hdc)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        bits = screen_bits();
    }
    return new_compatible(cx, cy, bits);
}

KAVPLAT_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                        const void* lpBits) {
    const bool layout = nBitCount == 1 || nBitCount == 4 || nBitCount == 8 || nBitCount == 16 ||
                        nBitCount == 24 || nBitCount == 32;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0x8000 || nHeight > 0x8000 || nPlanes != 1 || !layout) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP made = new_compatible(nWidth, nHeight, nBitCount);
    if (made == nullptr || lpBits == nullptr)
        return made;
    // The caller's rows are padded to 2 bytes, the engine's to its own stride.
    SURFOBJ* so = EngLockSurface(bitmap_object(made)->surface);
    if (so == nullptr)
        return made;
    // For example, 10 pixels at 1 bit take 2 bytes, and 3 pixels at 24 bits take 10 bytes rather
    // than 9.
    const size_t row = (size_t(nWidth) * nBitCount + 15) / 16 * 2;
    for (LONG y = 0; y < nHeight; ++y)
        std::memcpy(static_cast<BYTE*>(so->pvScan0) + y * so->lDelta,
                    static_cast<const BYTE*>(lpBits) + y * row, row);
    EngUnlockSurface(so);
    return made;
}

KAVPLAT_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    bool isMemory = false;
    COLORREF out = CLR_INVALID;
    with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return false;
            // Cutting a one-pixel rectangle tests the bitmap's bounds and the clip together;
            // outside either, the result stays CLR_INVALID.
            const RECTL r = cut(c, s, RECTL{x, y, x + 1, y + 1});
            if (r.left < r.right && r.top < r.bottom) {
                const ULONG colour = canvas_colour(c, engine::get_pixel(*c.so, x, y));
                out = device_colour(colour); // the same swap turns it back into a COLORREF
            }
            close_canvas(c);
            return true;
        },
        isMemory);
    if (!isMemory)
        SetLastError(ERROR_INVALID_HANDLE);
    return out;
}

KAVPLAT_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    bool isMemory = false;
    COLORREF out = CLR_INVALID;
    with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return false;
            const RECTL r = cut(c, s, RECTL{x, y, x + 1, y + 1});
            if (r.left < r.right && r.top < r.bottom) {
                const ULONG raw = canvas_raw(c, device_colour(color));
                engine::put_pixel(*c.so, x, y, raw);
                // Returns the colour the bitmap really holds, not the one asked for: with 5-bit
                // fields a level of 130 is stored as 16 and reported as 131.
                out = device_colour(canvas_colour(c, raw));
            }
            close_canvas(c);
            return true;
        },
        isMemory);
    if (!isMemory)
        SetLastError(ERROR_INVALID_HANDLE);
    return out;
}

KAVPLAT_API int WINAPI FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
    std::shared_ptr<GdiObject> o = find_object(hbr);
    if (lprc == nullptr || !o || o->kind != GdiObject::Kind::Brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool isMemory = false;
    const bool ok = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return true;
            // The brush stands in for the selected one while the fill lasts.
            std::shared_ptr<Brush> selected = std::exchange(s.brush, std::static_pointer_cast<Brush>(o));
            // The edges are used as given, without ordering, so a rectangle whose right is left of
            // its left fills nothing.
            pattern_fill(c, s, RECTL{lprc->left, lprc->top, lprc->right, lprc->bottom}, 0xF0);
            s.brush = std::move(selected);
            close_canvas(c);
            return true;
        },
        isMemory);
    if (!isMemory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return ok ? 1 : 0;
}

// With null lpvBits this describes the bitmap in the header; otherwise it converts rows to the
// depth the header asks for and returns how many it wrote. The context must be live, but its own
// bitmap plays no part.
KAVPLAT_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                                 BITMAPINFO* lpbmi, UINT usage) {
    std::shared_ptr<Bitmap> bitmap = bitmap_object(hbm);
    Canvas c;
    if (hdc == nullptr || !dc_is_live(hdc) || !bitmap || !open_canvas(*bitmap, c)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (lpbmi == nullptr || usage != DIB_RGB_COLORS || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        close_canvas(c);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    if (lpvBits == nullptr) {
        // The bitmap's own format.
        h.biWidth = c.width();
        h.biHeight = c.height();
        h.biPlanes = 1;
        h.biBitCount = WORD(c.bits);
        h.biCompression = c.bits == 16 ? BI_BITFIELDS : BI_RGB;
        // Rows are padded to 4 bytes: 10 pixels at 24 bits take 32 bytes, so 2 rows take 64. The
        // 64-bit arithmetic keeps the product from overflowing before the cast.
        h.biSizeImage = DWORD((uint64_t(c.width()) * c.bits + 31) / 32 * 4 * uint64_t(c.height()));
        h.biClrUsed = 0;
        close_canvas(c);
        return 1;
    }
    const WORD bits = h.biBitCount;
    // The width must equal the bitmap's, as rows are not scaled or cut. The height may be
    // negative, which asks for top-down rows, but not 0.
    if (h.biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) ||
        h.biWidth != c.width() || h.biHeight == 0) {
        close_canvas(c);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The colours the rows index: the bitmap's own when it has as many bits, else the
    // monochrome pair, the default 16 or the standard 256.
    std::vector<ULONG> table;
    if (bits <= 8) {
        if (c.bits == bits && c.bits <= 8)
            table = indexed_table(c);
        else if (bits == 1)
            table = monochrome_palette();
        else if (bits == 8)
            table = standard_palette();
        else
            table = sixteen_palette();
        // Makes the table exactly 2, 16 or 256 entries long. That many colours are written after
        // the header, so the caller's structure must have room for them.
        table.resize(size_t(1) << bits, 0);
        for (size_t i = 0; i < table.size(); ++i)
            lpbmi->bmiColors[i] = RGBQUAD{BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
        h.biClrUsed = 0;
    }
    Canvas out;
    out.bits = bits;
    out.palType = bits <= 8 ? PAL_INDEXED : PAL_BGR;
    out.palette = &table;
    const bool topDown = h.biHeight < 0;
    const LONG rows = topDown ? -h.biHeight : h.biHeight;
    const size_t stride = (size_t(c.width()) * bits + 31) / 32 * 4;
    auto* dest = static_cast<BYTE*>(lpvBits);
    // Lives for this one call, during which the table does not change.
    NearestCache found;
    int done = 0;
    // Stops at the requested count, the height in the header or the bitmap's height, whichever
    // comes first, so a start beyond the picture returns 0.
    for (UINT i = 0; i < cLines && LONG(start + i) < rows && LONG(start + i) < c.height(); ++i) {
        // Row start + i of the picture in its own order; bitmap rows run top-down.
        const LONG pictureRow = LONG(start + i);
        // Bottom-up pictures begin with the lowest row: in a bitmap 10 rows high, picture row 0 is
        // bitmap row 9.
        const LONG bitmapRow = topDown ? pictureRow : c.height() - 1 - pictureRow;
        BYTE* row = dest + size_t(i) * stride;
        // Pixels under 8 bits are ORed into their byte, so the row has to start at zero. This also
        // clears the padding and the fourth byte of 32-bit pixels.
        std::memset(row, 0, stride);
        for (LONG x = 0; x < c.width(); ++x) {
            const ULONG raw = c.raw(x, bitmapRow);
            const ULONG colour = canvas_colour(c, raw);
            if (bits <= 8) {
                // At equal depth the table is the bitmap's own, so the stored index is valid as it
                // is and needs no search.
                const ULONG index = c.bits == bits && c.bits <= 8 ? raw : found.index(table, colour);
                const ULONG bit = ULONG(x) * bits;
                // The leftmost pixel takes the highest bits: at 4 bits pixel 0 is shifted by 4 and
                // pixel 1 by 0; at 1 bit pixel 10 goes into byte 1, shifted by 5.
                row[bit / 8] = BYTE(row[bit / 8] | index << (8 - bits - bit % 8));
            } else {
                const size_t at = size_t(x) * (bits / 8);
                // Blue comes first in memory, then green and red.
                row[at] = BYTE(colour);
                row[at + 1] = BYTE(colour >> 8);
                row[at + 2] = BYTE(colour >> 16);
            }
        }
        ++done;
    }
    close_canvas(c);
    return done;
}
