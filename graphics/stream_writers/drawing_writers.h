// Writers of the drawing records of the command stream (classes A to D and FF), the
// whole-number rule that chooses between a record's 16-bit form and its float form,
// and the glyph blocks of the text records.
//
// Every writer computes its whole payload before it writes the record head, so that a
// failed allocation leaves no record cut short in the stream. Writers return TRUE when
// the output buffer took the record; once the output has failed every write is dropped.
// Writers of the 16-bit form that are given a value outside int16 write the float form
// of the same values instead of letting it wrap.
#pragma once

#include "devdata.h"
#include "drawing_records.h" // the layouts, include/
#include "winapi/engine.h"

// ---- the whole-number rule -------------------------------------------------------------

// TRUE for a whole number in -32768..32767.
BOOL Check2Byte(LONG value);
BOOL CheckLongParam(LONG value);
BOOL CheckPointlParam(const POINTL* points, ULONG count);
BOOL CheckRectlParam(const RECTL* rect);
// An engine float that equals its integer conversion and lies in range.
BOOL CheckFloatParam(FLOATL value);
BOOL CheckRectflParam(const FLOATL rect[4]);
BOOL CheckXformParam(const FLOATL matrix[6]);
// 28.4 fixed-point points: no fraction (low four bits zero) and the integer part in range.
BOOL CheckPointfixParam(const POINTFIX* points, ULONG count);
// A 28.4 value as a float: the fixed value divided by 16.
FLOATL Fix2Float(FIX value);

// ---- path state of the physical device (DEVDATA::pathState) -----------------------------

#define TVK_PATH_START_X 0
#define TVK_PATH_START_Y 1
#define TVK_PATH_CURRENT_X 2
#define TVK_PATH_CURRENT_Y 3
#define TVK_PATH_START_WHOLE 4   // 1: the subpath start point is known as whole numbers
#define TVK_PATH_CURRENT_WHOLE 5 // 1: the current point is known as whole numbers

// ---- class A: graphics state -----------------------------------------------------------

BOOL tvk_clipbox(DEVDATA* pdev, const RECTL* rect);
BOOL tvk_clipboxF(DEVDATA* pdev, const RECTL* rect);
BOOL tvk_clip(DEVDATA* pdev);
BOOL tvk_setlinewidth(DEVDATA* pdev, LONG width);
BOOL tvk_setlinewidthF(DEVDATA* pdev, FLOATL width);
// The engine's end-cap and join codes.
BOOL tvk_setlinecap(DEVDATA* pdev, ULONG endCap);
BOOL tvk_setlinejoin(DEVDATA* pdev, ULONG join);
// The miter limit, raised to 1 when below it: AG for a whole number up to 255, else Ag.
BOOL tvk_setlinemiter(DEVDATA* pdev, FLOATL limit);
BOOL tvk_setlinemiterF(DEVDATA* pdev, FLOATL limit);

// Line-attribute flags of the engine.
#define TVK_LA_GEOMETRIC 0x1u
#define TVK_LA_ALTERNATE 0x2u
#define TVK_LA_STARTGAP 0x4u
// Dash patterns. The unit is 1 for a geometric pen or the alternate style, else the
// vertical resolution (setting 21) / 25; the start offset is unit x (style state + the
// last element when the pattern starts with a gap); with a start gap the last element
// goes first. No elements: a solid line. More than 255 elements do not fit the count
// byte: FALSE, nothing written.
BOOL tvk_setlinestyle(DEVDATA* pdev, ULONG count, const LONG* elements, LONG styleState, FLONG flags);
BOOL tvk_setlinestyleF(DEVDATA* pdev, ULONG count, const FLOATL* elements, FLOATL styleState, FLONG flags);
BOOL tvk_setstroke(DEVDATA* pdev, BYTE thinLine);
// The engine's fill option: 1 (alternate) gives 1, anything else 2 (winding).
BOOL tvk_setfillmode(DEVDATA* pdev, FLONG option);
BOOL tvk_setdrawmode(DEVDATA* pdev, BYTE mode);
BOOL tvk_setropmode(DEVDATA* pdev, BYTE kind, DWORD code);

#define TVK_TARGET_PEN 1
#define TVK_TARGET_BRUSH 2
#define TVK_COLOUR_USE_TEXT 0
#define TVK_COLOUR_USE_OTHER 1
// colour: the device colour value, blue in the low byte.
BOOL tvk_setsolidcolor(DEVDATA* pdev, BYTE use, BYTE target, ULONG colour);
BOOL tvk_setbackcolor(DEVDATA* pdev, BYTE target, BYTE mode, ULONG colour);
// Brushes; a NULL origin is (0, 0). hatch: the engine's hatch code.
BOOL tvk_sethatchpattern(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, ULONG hatch);
BOOL tvk_sethatchpatternF(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, ULONG hatch);
// h rows of (w + 7) / 8 bytes, top row first.
BOOL tvk_setmaskpattern(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, WORD w, WORD h,
                        const BYTE* rows);
BOOL tvk_setmaskpatternF(DEVDATA* pdev, BYTE target, ULONG colour, const POINTL* origin, WORD w, WORD h,
                         const BYTE* rows);
// 3 x w x h bytes, blue, green, red, top row first.
BOOL tvk_setrasterpattern(DEVDATA* pdev, BYTE target, const POINTL* origin, WORD w, WORD h,
                          const BYTE* pixels);
BOOL tvk_setrasterpatternF(DEVDATA* pdev, BYTE target, const POINTL* origin, WORD w, WORD h,
                           const BYTE* pixels);
// FF from the two values page sequencing keeps; nothing when either is -1.
BOOL tvk_SetCureDrawMode(DEVDATA* pdev, LONG thinLine, LONG subpath);

// ---- class B: paths --------------------------------------------------------------------

BOOL tvk_newpath(DEVDATA* pdev);
BOOL tvk_moveto(DEVDATA* pdev, const POINTL* point);
BOOL tvk_movetoF(DEVDATA* pdev, const POINTFIX* point);
// A line list: B0 when the current point is known and every delta fits int16, else BP;
// Bp when a point does not fit. Records of at most 65,535 points.
BOOL tvk_lineto(DEVDATA* pdev, ULONG count, const POINTL* points);
BOOL tvk_linetoF(DEVDATA* pdev, ULONG count, const POINTFIX* points);
// B0 alone: FALSE, nothing written, when a delta does not fit int16.
BOOL tvk_linetoV(DEVDATA* pdev, ULONG count, const POINTL* points);
// Bezier lists of count points (three per segment; a partial last segment is not sent).
BOOL tvk_curveto(DEVDATA* pdev, ULONG count, const POINTL* points);
BOOL tvk_curvetoF(DEVDATA* pdev, ULONG count, const POINTFIX* points);
BOOL tvk_closepath(DEVDATA* pdev);
// AK, then BD.
BOOL tvk_drawpath(DEVDATA* pdev, BYTE mode);
// The variable-length signed integer of B0: bytes of value (1 to 3 for |value| up to
// 1,048,574), written to out when it is not NULL.
DWORD tvk_putvarint(LONG value, BYTE* out);

// ---- class C: figures and images ------------------------------------------------------

// AK, then the ellipse in the box: CC, Cc, or the rectangle when a radius is 0.
BOOL tvk_drawellipse(DEVDATA* pdev, BYTE mode, const RECTL* box);
BOOL tvk_drawellipseF(DEVDATA* pdev, BYTE mode, FLOATL left, FLOATL top, FLOATL right, FLOATL bottom);
BOOL tvk_drawbox(DEVDATA* pdev, BYTE mode, const RECTL* box);
BOOL tvk_drawboxF(DEVDATA* pdev, BYTE mode, FLOATL left, FLOATL top, FLOATL right, FLOATL bottom);

// A one-bit image mask as the image code prepares it.
struct TvkImageMask {
    POINTL dest;
    WORD w, h;
    BYTE invert;
    FLOATL matrix[6]; // m11, m12, m21, m22, dx, dy
    const BYTE* rows; // h rows of (w + 7) / 8 bytes
};
// CP when the destination and the matrix are whole numbers that fit, else Cp.
BOOL tvk_drawimagemask(DEVDATA* pdev, const TvkImageMask* mask);
BOOL tvk_drawimagemaskF(DEVDATA* pdev, const TvkImageMask* mask);

#define TVK_IMAGE_INDEXED 11
#define TVK_IMAGE_DIRECT 4
// An image as the image code prepares it.
struct TvkImage {
    POINTL dest;
    FLOATL matrix[6];
    WORD w, h;
    const BYTE* mask;    // (w + 7) / 8 x h bytes, or NULL
    BYTE colourKind;     // TVK_IMAGE_INDEXED or TVK_IMAGE_DIRECT
    WORD paletteEntries; // indexed: entries of three bytes blue, green, red
    const BYTE* palette;
    BYTE bitsPerSample;  // 1, 4 or 8 indexed; 8 direct (24 bits a pixel)
    const BYTE* image;   // the rows, or NULL
    BOOL fourBitAsEight; // four-bit data sent as eight-bit
    DWORD rotationFlag;  // the page's image-rotation flag
    WORD sampleKind;     // the sample-kind field as given; 0: derived from setting 330
};
// CQ when the destination and the matrix are whole numbers that fit, else Cq.
BOOL tvk_drawimage(DEVDATA* pdev, const TvkImage* image);
BOOL tvk_drawimageF(DEVDATA* pdev, const TvkImage* image);
// The record of tvk_drawimage (CQ or Cq, chosen alike) without its rows: the head, mask
// and palette, announcing h rows of (bits a pixel x w + 7) / 8 bytes, which the caller
// then appends row by row with pswrite, so that no copy of the whole image is made.
BOOL tvk_beginimagerows(DEVDATA* pdev, const TvkImage* header);
// A direct image: the Cq head with its mask and palette, announcing imageBytes of image
// data (the compressed image as the application sent it), which tvkc_drawscanline then
// appends unchanged, part by part. The caller sends exactly imageBytes.
BOOL tvkc_beginimage(DEVDATA* pdev, const TvkImage* header, DWORD imageBytes);
BOOL tvkc_drawscanline(DEVDATA* pdev, const BYTE* bytes, DWORD count);

// ---- class D: text ---------------------------------------------------------------------

BOOL tvk_setfont(DEVDATA* pdev, WORD fontNumber);
BOOL tvk_setfontscale(DEVDATA* pdev, const FLOATL matrix[6]);
BOOL tvk_setfontscaleF(DEVDATA* pdev, const FLOATL matrix[6]);
#define TVK_SPACING_ADVANCE 1
#define TVK_SPACING_SINGLE 2
// A string at a fixed advance along x. A run longer than 32,767 characters continues in
// further records, each starting at the position of its own first character.
BOOL tvk_drawstringA(DEVDATA* pdev, const POINTL* point, BYTE spacing, LONG advance, ULONG count,
                     const WORD* codes);
BOOL tvk_drawstringAF(DEVDATA* pdev, const POINTL* point, BYTE spacing, LONG advance, ULONG count,
                      const WORD* codes);
// A string with the position of each character; the records carry x offsets from their
// first character. At most 32,767 characters a record.
BOOL tvk_drawstringB(DEVDATA* pdev, BYTE along, ULONG count, const POINTL* positions, const WORD* codes);
BOOL tvk_drawstringBF(DEVDATA* pdev, BYTE along, ULONG count, const POINTL* positions, const WORD* codes);

#define TVK_GLYPH_KIND_BITMAP 1
#define TVK_GLYPH_KIND_OUTLINE 2
// One glyph's shape.
struct TvkGlyph {
    BYTE kind;
    // bitmap: the top-left corner's offset from the glyph position, size, h rows of
    // (w + 7) / 8 bytes
    LONG originX, originY;
    WORD w, h;
    const BYTE* rows;
    // outline: 28.4 points, type codes (TVK_OUTLINE_*), float or 16-bit points, and the
    // gray and bold flag bits of the block head
    BOOL floatForm;
    DWORD flags;
    WORD pointCount;
    const POINTFIX* points;
    WORD typeCount;
    const BYTE* types;
};
// Bytes of the glyph's block; 0 when it cannot be written (its size does not fit the
// block head, or a bitmap row is longer than 255 bytes).
DWORD tvk_glyphblocksize(const TvkGlyph* glyph);
#define TVK_RUN_X 1
#define TVK_RUN_Y 2
#define TVK_RUN_XY 3
// A run of glyphs with their shapes: DE (one glyph) or DF, or their float forms when
// the first position or an offset does not fit. Glyphs past a record's limits continue
// in further records, each starting at its own first glyph.
BOOL tvk_drawDirectDataHeaderB(DEVDATA* pdev, BYTE runMode, ULONG count, const POINTL* positions,
                               const TvkGlyph* glyphs);
BOOL tvk_drawDirectDataHeaderBF(DEVDATA* pdev, BYTE runMode, ULONG count, const POINTL* positions,
                                const TvkGlyph* glyphs);
// Printer glyph cache: DL and DM (granule = address / 64) instead of DH and DI when the
// printer language has feature 0x01010801.
BOOL tvk_registchar(DEVDATA* pdev, DWORD address, const TvkGlyph* glyph);
BOOL tvk_registcharb(DEVDATA* pdev, DWORD address, const TvkGlyph* glyph);
BOOL tvk_showchar(DEVDATA* pdev, DWORD address, LONG x, LONG y);
BOOL tvk_showcharF(DEVDATA* pdev, DWORD address, LONG x, LONG y);
BOOL tvk_showcharb(DEVDATA* pdev, DWORD address, LONG x, LONG y);
BOOL tvk_showcharbF(DEVDATA* pdev, DWORD address, LONG x, LONG y);
// Whether the printer's glyph cache takes granules (DL and DM), as tvk_showchar asks; and
// tvk_showchar with that answer given, for a caller that shows a string of glyphs and
// asks once for it.
BOOL tvk_glyphGranules(DEVDATA* pdev);
BOOL tvk_showcharAs(DEVDATA* pdev, DWORD address, LONG x, LONG y, BOOL granules);
