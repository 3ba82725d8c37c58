// The drawing records of the command stream: letter objects of classes A to D and FF
// that describe marks on the page, their opcodes and their layouts: the fixed part of
// each payload field by field and the variable parts that follow it. The parser, the
// KELPO writer and the stream reader take offsets, sizes and names from these layouts.
// docs/command-stream.md describes them.
//
// Most records come in two forms that differ in the case of the second letter: the
// upper-case form carries coordinates and lengths as int16, the lower-case (float) form
// as IEEE singles. Payloads are packed and little-endian, except the glyph blocks, which
// are big-endian. A u32 "offset" field gives the byte offset, from the first payload
// byte, of the variable part that follows; it always equals the size of the fixed part
// before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "command_stream.h"

// Opcodes. The job-level letter records (EA, EB, EE, EF, EH, Eg, EP, FA, FC, FE, FI)
// and AR and Aa, which the job and page sequencing writes, are declared with the
// control records.
constexpr uint16_t TVKOP_CLIPBOX = tvk_letter_opcode('A', 'B');
constexpr uint16_t TVKOP_CLIPBOXF = tvk_letter_opcode('A', 'b');
constexpr uint16_t TVKOP_CLIP = tvk_letter_opcode('A', 'C');
constexpr uint16_t TVKOP_LINEWIDTH = tvk_letter_opcode('A', 'D');
constexpr uint16_t TVKOP_LINEWIDTHF = tvk_letter_opcode('A', 'd');
constexpr uint16_t TVKOP_LINECAP = tvk_letter_opcode('A', 'E');
constexpr uint16_t TVKOP_LINEJOIN = tvk_letter_opcode('A', 'F');
constexpr uint16_t TVKOP_LINEMITER = tvk_letter_opcode('A', 'G');
constexpr uint16_t TVKOP_LINEMITERF = tvk_letter_opcode('A', 'g');
constexpr uint16_t TVKOP_LINESTYLE = tvk_letter_opcode('A', 'H');
constexpr uint16_t TVKOP_LINESTYLEF = tvk_letter_opcode('A', 'h');
constexpr uint16_t TVKOP_STROKE = tvk_letter_opcode('A', 'I');
constexpr uint16_t TVKOP_FILLMODE = tvk_letter_opcode('A', 'J');
constexpr uint16_t TVKOP_DRAWMODE = tvk_letter_opcode('A', 'K');
constexpr uint16_t TVKOP_ROPMODE = tvk_letter_opcode('A', 'L');
constexpr uint16_t TVKOP_SOLIDCOLOR = tvk_letter_opcode('A', 'M');
constexpr uint16_t TVKOP_HATCHPATTERN = tvk_letter_opcode('A', 'N');
constexpr uint16_t TVKOP_HATCHPATTERNF = tvk_letter_opcode('A', 'n');
constexpr uint16_t TVKOP_MASKPATTERN = tvk_letter_opcode('A', 'O');
constexpr uint16_t TVKOP_MASKPATTERNF = tvk_letter_opcode('A', 'o');
constexpr uint16_t TVKOP_RASTERPATTERN = tvk_letter_opcode('A', 'P');
constexpr uint16_t TVKOP_RASTERPATTERNF = tvk_letter_opcode('A', 'p');
constexpr uint16_t TVKOP_BACKCOLOR = tvk_letter_opcode('A', 'Q');
constexpr uint16_t TVKOP_NEWPATH = tvk_letter_opcode('B', 'A');
constexpr uint16_t TVKOP_MOVETO = tvk_letter_opcode('B', 'B');
constexpr uint16_t TVKOP_MOVETOF = tvk_letter_opcode('B', 'b');
constexpr uint16_t TVKOP_CLOSEPATH = tvk_letter_opcode('B', 'C');
constexpr uint16_t TVKOP_DRAWPATH = tvk_letter_opcode('B', 'D');
constexpr uint16_t TVKOP_LINETO = tvk_letter_opcode('B', 'P');
constexpr uint16_t TVKOP_LINETOF = tvk_letter_opcode('B', 'p');
constexpr uint16_t TVKOP_LINETOV = tvk_letter_opcode('B', '0');
constexpr uint16_t TVKOP_CURVETO = tvk_letter_opcode('B', 'U');
constexpr uint16_t TVKOP_CURVETOF = tvk_letter_opcode('B', 'u');
constexpr uint16_t TVKOP_BOX = tvk_letter_opcode('B', 'V');  // read, never written
constexpr uint16_t TVKOP_BOXF = tvk_letter_opcode('B', 'v'); // read, never written
constexpr uint16_t TVKOP_DRAWELLIPSE = tvk_letter_opcode('C', 'C');
constexpr uint16_t TVKOP_DRAWELLIPSEF = tvk_letter_opcode('C', 'c');
constexpr uint16_t TVKOP_DRAWBOX = tvk_letter_opcode('C', 'G');
constexpr uint16_t TVKOP_DRAWBOXF = tvk_letter_opcode('C', 'g');
constexpr uint16_t TVKOP_DRAWIMAGEMASK = tvk_letter_opcode('C', 'P');
constexpr uint16_t TVKOP_DRAWIMAGEMASKF = tvk_letter_opcode('C', 'p');
constexpr uint16_t TVKOP_DRAWIMAGE = tvk_letter_opcode('C', 'Q');
constexpr uint16_t TVKOP_DRAWIMAGEF = tvk_letter_opcode('C', 'q');
constexpr uint16_t TVKOP_FONT = tvk_letter_opcode('D', 'A');
constexpr uint16_t TVKOP_FONTSCALE = tvk_letter_opcode('D', 'B');
constexpr uint16_t TVKOP_FONTSCALEF = tvk_letter_opcode('D', 'b');
constexpr uint16_t TVKOP_DRAWSTRINGA = tvk_letter_opcode('D', 'C');
constexpr uint16_t TVKOP_DRAWSTRINGAF = tvk_letter_opcode('D', 'c');
constexpr uint16_t TVKOP_DRAWSTRINGB = tvk_letter_opcode('D', 'D');
constexpr uint16_t TVKOP_DRAWSTRINGBF = tvk_letter_opcode('D', 'd');
constexpr uint16_t TVKOP_DRAWDATAA = tvk_letter_opcode('D', 'E');
constexpr uint16_t TVKOP_DRAWDATAAF = tvk_letter_opcode('D', 'e');
constexpr uint16_t TVKOP_DRAWDATAB = tvk_letter_opcode('D', 'F');
constexpr uint16_t TVKOP_DRAWDATABF = tvk_letter_opcode('D', 'f');
constexpr uint16_t TVKOP_DOWNLOADFONT = tvk_letter_opcode('D', 'H');
constexpr uint16_t TVKOP_SHOWFONT = tvk_letter_opcode('D', 'I');
constexpr uint16_t TVKOP_SHOWFONTF = tvk_letter_opcode('D', 'i');
constexpr uint16_t TVKOP_MOVEFONT = tvk_letter_opcode('D', 'J'); // read, never written
constexpr uint16_t TVKOP_DOWNLOADFONTB = tvk_letter_opcode('D', 'L');
constexpr uint16_t TVKOP_SHOWFONTB = tvk_letter_opcode('D', 'M');
constexpr uint16_t TVKOP_SHOWFONTBF = tvk_letter_opcode('D', 'm');
constexpr uint16_t TVKOP_MOVEFONTB = tvk_letter_opcode('D', 'N'); // read, never written
constexpr uint16_t TVKOP_SETCUREDRAWMODE = tvk_letter_opcode('F', 'F');
// Read by the spooler side, never written, with no layout of their own.
constexpr uint16_t TVKOP_PAPERSIZE_LETTER = tvk_letter_opcode('E', 'G');
constexpr uint16_t TVKOP_PATTERNRESF = tvk_letter_opcode('F', 'a');

// ---- layouts: fixed parts field by field, and the variable parts after them ---------

enum class TvkType : uint8_t { U8, U16, I16, U32, F32 };

constexpr uint32_t tvk_type_width(TvkType t) {
    return t == TvkType::U8 ? 1u : (t == TvkType::U16 || t == TvkType::I16) ? 2u : 4u;
}

// One field of a fixed part: its name (as the stream reader shows it), offset and type.
struct TvkField {
    const char* name;
    uint16_t offset;
    TvkType type;
};

// One variable part: its name (as the stream reader shows it), the u32 field that holds
// its offset, the field that gives its size and what it holds. Its size is the count
// field times unit bytes; a unit of 0 stands for rows of (w + 7) / 8 bytes, the count
// field then giving the number of rows and the field "w" their width in pixels.
struct TvkPart {
    const char* name;
    const char* offset;
    const char* count;
    uint8_t unit;
    TvkType element;            // U8 bytes; U16 character codes; I16 or F32 numbers
    const char* when = nullptr; // the part is there only when this u8 field holds whenValue
    uint8_t whenValue = 0;

    constexpr TvkPart only_when(const char* field, uint8_t value) const {
        TvkPart part = *this;
        part.when = field;
        part.whenValue = value;
        return part;
    }
};

// A part of count x per values of the element type (points: per 2, curve segments: 6).
constexpr TvkPart tvk_values(const char* name, const char* offset, const char* count, TvkType element,
                             uint8_t per = 1) {
    return {name, offset, count, uint8_t(per * tvk_type_width(element)), element};
}
// A part of count bytes: raw bytes, or character codes of two bytes each.
constexpr TvkPart tvk_bytes(const char* name, const char* offset, const char* count,
                            TvkType element = TvkType::U8) {
    return {name, offset, count, 1, element};
}
// A part of rows of (w + 7) / 8 bytes, count of them.
constexpr TvkPart tvk_rows(const char* name, const char* offset, const char* count) {
    return {name, offset, count, 0, TvkType::U8};
}

#define TVK_MAX_LAYOUT_PARTS 3u

// A record's whole shape: its fixed part and its variable parts in stream order.
struct TvkLayout {
    const TvkField* fields;
    size_t fieldCount;
    TvkPart parts[TVK_MAX_LAYOUT_PARTS];

    constexpr size_t partCount() const {
        size_t n = 0;
        while (n < TVK_MAX_LAYOUT_PARTS && parts[n].name != nullptr)
            ++n;
        return n;
    }
};

// The size of the fixed part.
constexpr uint32_t tvk_layout_size(const TvkLayout& l) {
    return l.fields[l.fieldCount - 1].offset + tvk_type_width(l.fields[l.fieldCount - 1].type);
}
// The index of a field by name, or -1.
constexpr int tvk_field_index(const TvkLayout& l, std::string_view name) {
    for (size_t i = 0; name.data() != nullptr && i < l.fieldCount; ++i)
        if (name == l.fields[i].name)
            return int(i);
    return -1;
}
constexpr int tvk_field_offset(const TvkLayout& l, std::string_view name) {
    const int i = tvk_field_index(l, name);
    return i < 0 ? -1 : l.fields[i].offset;
}

// Lookups by name are made while the program is compiled. Clang before 16 refuses
// consteval calls on a template's reference parameter, which the KELPO writer makes, so
// there they are constexpr and may also run (with the same answers) in the program.
#if defined(__clang__) && __clang_major__ < 16
#define TVK_LOOKUP constexpr
#else
#define TVK_LOOKUP consteval
#endif

// Not constexpr: a lookup of a field the layout lacks stops the build where it is made
// while compiling (every lookup under g++); one made in the program stops it.
inline void tvk_layout_has_no_such_field() {
    __builtin_trap();
}
// A field by name.
TVK_LOOKUP TvkField tvk_field(const TvkLayout& l, std::string_view name) {
    const int i = tvk_field_index(l, name);
    if (i < 0)
        tvk_layout_has_no_such_field();
    return l.fields[i < 0 ? 0 : i];
}
TVK_LOOKUP uint32_t tvk_at(const TvkLayout& l, std::string_view name) {
    return tvk_field(l, name).offset;
}
TVK_LOOKUP size_t tvk_index(const TvkLayout& l, std::string_view name) {
    const int i = tvk_field_index(l, name);
    if (i < 0)
        tvk_layout_has_no_such_field();
    return size_t(i < 0 ? 0 : i);
}

// Every field starts where the one before it ends (the record is packed), and every
// part names fields of the fixed part: a u32 offset, a count and its condition's u8.
constexpr bool tvk_layout_valid(const TvkLayout& l) {
    if (l.fieldCount == 0 || l.fields[0].offset != 0)
        return false;
    for (size_t i = 1; i < l.fieldCount; ++i)
        if (l.fields[i].offset != l.fields[i - 1].offset + tvk_type_width(l.fields[i - 1].type))
            return false;
    for (size_t i = 0; i < l.partCount(); ++i) {
        const TvkPart& part = l.parts[i];
        const int offset = tvk_field_index(l, part.offset), count = tvk_field_index(l, part.count);
        if (offset < 0 || l.fields[offset].type != TvkType::U32 || count < 0 ||
            l.fields[count].type == TvkType::F32 || l.fields[count].type == TvkType::I16)
            return false;
        if (part.when != nullptr && (tvk_field_index(l, part.when) < 0 ||
                                     l.fields[tvk_field_index(l, part.when)].type != TvkType::U8))
            return false;
        if (part.unit == 0 && tvk_field_index(l, "w") < 0)
            return false;
    }
    return true;
}

#define TVK_FIELDS(...) __VA_ARGS__
// TVK_LAYOUT(name, TVK_FIELDS(fields...), parts...): the fields in stream order, then
// the variable parts that follow them.
#define TVK_LAYOUT(NAME, FIELDS, ...)                                                                        \
    inline constexpr TvkField NAME##_fields[] = {FIELDS};                                                    \
    inline constexpr TvkLayout NAME{NAME##_fields, sizeof NAME##_fields / sizeof(TvkField), {__VA_ARGS__}};  \
    static_assert(tvk_layout_valid(NAME))

// The layouts, in their own namespace so that the short type names stay inside it.
namespace tvkdraw {
using enum TvkType;

// The colour field: u8 kind (4, three-byte colour, as written), blue, green, red of the
// device colour value and one reserved byte.
#define TVK_COLOUR_FIELDS(at)                                                                                \
    {"colour_kind", at, U8}, {"blue", at + 1, U8}, {"green", at + 2, U8}, {"red", at + 3, U8}, {             \
        "colour_reserved", at + 4, U8                                                                        \
    }
#define TVK_MATRIX_FIELDS(at, T, w)                                                                          \
    {"m11", at, T}, {"m12", at + w, T}, {"m21", at + 2 * w, T}, {"m22", at + 3 * w, T},                      \
        {"dx", at + 4 * w, T}, {                                                                             \
        "dy", at + 5 * w, T                                                                                  \
    }

// Class A: graphics state. Clip rectangle (left <= right, top <= bottom).
TVK_LAYOUT(kTvkClipBox, TVK_FIELDS({"left", 0, I16}, {"top", 2, I16}, {"right", 4, I16}, {"bottom", 6, I16}));
TVK_LAYOUT(kTvkClipBoxF,
           TVK_FIELDS({"left", 0, F32}, {"top", 4, F32}, {"right", 8, F32}, {"bottom", 12, F32}));
TVK_LAYOUT(kTvkLineWidth, TVK_FIELDS({"width", 0, I16}));
TVK_LAYOUT(kTvkLineWidthF, TVK_FIELDS({"width", 0, F32}));
TVK_LAYOUT(kTvkLineCap, TVK_FIELDS({"cap", 0, U8}));     // 2 round, 3 square, 1 flat
TVK_LAYOUT(kTvkLineJoin, TVK_FIELDS({"join", 0, U8}));   // 2 round, 3 bevel, 1 miter
TVK_LAYOUT(kTvkLineMiter, TVK_FIELDS({"miter", 0, U8})); // whole number 1..255
TVK_LAYOUT(kTvkLineMiterF, TVK_FIELDS({"miter", 0, F32}));
// Dash pattern: kind 1 solid (the rest zero) or 6 dashed, then count elements, dash first.
TVK_LAYOUT(kTvkLineStyle,
           TVK_FIELDS({"kind", 0, U8}, {"start", 1, I16}, {"count", 3, U8}, {"elements_offset", 4, U32}),
           tvk_values("elements", "elements_offset", "count", I16).only_when("kind", 6));
TVK_LAYOUT(kTvkLineStyleF,
           TVK_FIELDS({"kind", 0, U8}, {"start", 1, F32}, {"count", 5, U8}, {"elements_offset", 6, U32}),
           tvk_values("elements", "elements_offset", "count", F32).only_when("kind", 6));
TVK_LAYOUT(kTvkStroke, TVK_FIELDS({"thin_line", 0, U8}));
TVK_LAYOUT(kTvkFillMode, TVK_FIELDS({"fill_rule", 0, U8})); // 1 alternate, 2 winding
TVK_LAYOUT(kTvkDrawMode, TVK_FIELDS({"draw_mode", 0, U8})); // 1 stroke, 2 fill, 3 both
// Kind 1 binary mix 1..16, 2 ternary raster operation, 3 quaternary.
TVK_LAYOUT(kTvkRopMode, TVK_FIELDS({"code_kind", 0, U8}, {"code", 1, U32}));
// Use 0 for text colours, 1 for any other; target 1 pen, 2 brush.
TVK_LAYOUT(kTvkSolidColor, TVK_FIELDS({"use", 0, U8}, {"target", 1, U8}, TVK_COLOUR_FIELDS(2)));
TVK_LAYOUT(kTvkHatchPattern, TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"target", 4, U8}, TVK_COLOUR_FIELDS(5),
                                        {"style", 10, U8}));
TVK_LAYOUT(kTvkHatchPatternF, TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"target", 8, U8},
                                         TVK_COLOUR_FIELDS(9), {"style", 14, U8}));
// One-bit pattern: h rows of (w + 7) / 8 bytes follow, top row first.
TVK_LAYOUT(kTvkMaskPattern,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"target", 4, U8}, TVK_COLOUR_FIELDS(5),
                      {"bits_per_pixel", 10, U8}, {"w", 11, U16}, {"h", 13, U16}, {"rows_offset", 15, U32}),
           tvk_rows("rows", "rows_offset", "h"));
TVK_LAYOUT(kTvkMaskPatternF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"target", 8, U8}, TVK_COLOUR_FIELDS(9),
                      {"bits_per_pixel", 14, U8}, {"w", 15, U16}, {"h", 17, U16}, {"rows_offset", 19, U32}),
           tvk_rows("rows", "rows_offset", "h"));
// Colour pattern: 3 x w x h pixel bytes (blue, green, red) follow, top row first.
TVK_LAYOUT(kTvkRasterPattern,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"target", 4, U8}, {"colour_kind", 5, U8},
                      {"bits_per_component", 6, U8}, {"w", 7, U16}, {"h", 9, U16}, {"planes", 11, U8},
                      {"pixel_bytes", 12, U32}, {"pixels_offset", 16, U32}),
           tvk_bytes("pixels", "pixels_offset", "pixel_bytes"));
TVK_LAYOUT(kTvkRasterPatternF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"target", 8, U8}, {"colour_kind", 9, U8},
                      {"bits_per_component", 10, U8}, {"w", 11, U16}, {"h", 13, U16}, {"planes", 15, U8},
                      {"pixel_bytes", 16, U32}, {"pixels_offset", 20, U32}),
           tvk_bytes("pixels", "pixels_offset", "pixel_bytes"));
// Background mode 1 opaque, 2 transparent.
TVK_LAYOUT(kTvkBackColor, TVK_FIELDS({"target", 0, U8}, {"mode", 1, U8}, TVK_COLOUR_FIELDS(2)));

// Class B: path construction.
TVK_LAYOUT(kTvkMoveTo, TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}));
TVK_LAYOUT(kTvkMoveToF, TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}));
// Line lists: count points (int16 or float pairs) follow.
TVK_LAYOUT(kTvkLineTo, TVK_FIELDS({"count", 0, U16}, {"points_offset", 2, U32}),
           tvk_values("points", "points_offset", "count", I16, 2));
TVK_LAYOUT(kTvkLineToF, TVK_FIELDS({"count", 0, U16}, {"points_offset", 2, U32}),
           tvk_values("points", "points_offset", "count", F32, 2));
// Deltas: count (dx, dy) pairs in the variable-length code, delta_bytes in all.
TVK_LAYOUT(kTvkLineToV, TVK_FIELDS({"count", 0, U16}, {"delta_bytes", 2, U32}, {"deltas_offset", 6, U32}),
           tvk_bytes("deltas", "deltas_offset", "delta_bytes"));
// Bezier lists: segments x (control 1, control 2, end point) follow.
TVK_LAYOUT(kTvkCurveTo, TVK_FIELDS({"segments", 0, U16}, {"points_offset", 2, U32}),
           tvk_values("points", "points_offset", "segments", I16, 6));
TVK_LAYOUT(kTvkCurveToF, TVK_FIELDS({"segments", 0, U16}, {"points_offset", 2, U32}),
           tvk_values("points", "points_offset", "segments", F32, 6));

// Class C: figures and images.
TVK_LAYOUT(kTvkDrawEllipse, TVK_FIELDS({"cx", 0, I16}, {"cy", 2, I16}, {"rx", 4, I16}, {"ry", 6, I16},
                                       {"start_angle", 8, I16}, {"end_angle", 10, I16}));
TVK_LAYOUT(kTvkDrawEllipseF, TVK_FIELDS({"cx", 0, F32}, {"cy", 4, F32}, {"rx", 8, F32}, {"ry", 12, F32},
                                        {"start_angle", 16, F32}, {"end_angle", 20, F32}));
// Rectangle: left, top, right, bottom.
TVK_LAYOUT(kTvkDrawBox, TVK_FIELDS({"left", 0, I16}, {"top", 2, I16}, {"right", 4, I16}, {"bottom", 6, I16}));
TVK_LAYOUT(kTvkDrawBoxF,
           TVK_FIELDS({"left", 0, F32}, {"top", 4, F32}, {"right", 8, F32}, {"bottom", 12, F32}));
// One-bit image mask: mask_bytes = (w + 7) / 8 x h row bytes follow.
TVK_LAYOUT(kTvkDrawImageMask,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"w", 4, U16}, {"h", 6, U16}, {"invert", 8, U8},
                      TVK_MATRIX_FIELDS(9, I16, 2), {"mask_bytes", 21, U32}, {"rows_offset", 25, U32}),
           tvk_bytes("rows", "rows_offset", "mask_bytes"));
TVK_LAYOUT(kTvkDrawImageMaskF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"w", 8, U16}, {"h", 10, U16}, {"invert", 12, U8},
                      TVK_MATRIX_FIELDS(13, F32, 4), {"mask_bytes", 37, U32}, {"rows_offset", 41, U32}),
           tvk_bytes("rows", "rows_offset", "mask_bytes"));
// Image: the mask rows, the palette and the image rows follow in this order.
#define TVK_IMAGE_FIELDS(at)                                                                                 \
    {"w", at, U16}, {"h", at + 2, U16}, {"mask_present", at + 4, U8}, {"mask_zero", at + 5, U8},             \
        {"mask_bytes", at + 6, U32}, {"image_present", at + 10, U8}, {"colour_kind", at + 11, U8},           \
        {"palette_component", at + 12, U8}, {"palette_entries", at + 13, U16},                               \
        {"palette_bytes", at + 15, U16}, {"palette_offset", at + 17, U32}, {"planes", at + 21, U8},          \
        {"bits_per_sample", at + 22, U8}, {"pixel_planes", at + 23, U8}, {"image_bytes", at + 24, U32},      \
        {"mask_offset", at + 28, U32}, {"image_offset", at + 32, U32}, {"sample_kind", at + 36, U16}, {      \
        "rotation_hint", at + 38, U32                                                                        \
    }
TVK_LAYOUT(kTvkDrawImage,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, TVK_MATRIX_FIELDS(4, I16, 2), TVK_IMAGE_FIELDS(16)),
           tvk_bytes("mask", "mask_offset", "mask_bytes"),
           tvk_bytes("palette", "palette_offset", "palette_bytes"),
           tvk_bytes("image", "image_offset", "image_bytes"));
TVK_LAYOUT(kTvkDrawImageF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, TVK_MATRIX_FIELDS(8, F32, 4), TVK_IMAGE_FIELDS(32)),
           tvk_bytes("mask", "mask_offset", "mask_bytes"),
           tvk_bytes("palette", "palette_offset", "palette_bytes"),
           tvk_bytes("image", "image_offset", "image_bytes"));

// The offsets of an image record's head fields (CQ and Cq), as the spooler side's parser,
// colour stage, image stage and KELPO writer read them; where the spooler side gives a
// byte a meaning of its own, the layout's name (which `kavrod dump` shows) is in quotes.
struct TvkImageHead {
    uint32_t size; // the fixed part
    uint32_t width;
    uint32_t height;
    uint32_t maskPresent;     // u8, 2 when the mask part follows
    uint32_t maskZero;        // u8
    uint32_t maskBytes;       // u32
    uint32_t imagePresent;    // u8, 2 when the image part follows
    uint32_t colourKind;      // u8
    uint32_t component;       // u8, bits per component
    uint32_t paletteEntries;  // u16, sent to the printer as the palette's id
    uint32_t paletteBytes;    // u16
    uint32_t processFlag;     // u8 "planes": 1 when the image's colours are processed
    uint32_t sampleBits;      // u8 "bits_per_sample"
    uint32_t usedMethod;      // u8 "pixel_planes": the compression method the image stage used
    uint32_t imageBytes;      // u32
    uint32_t requestedMethod; // u16 "sample_kind": the compression the graphics library asks for
    uint32_t rotationHint;    // u32: non-zero when the image stage may turn the image
};
TVK_LOOKUP TvkImageHead tvk_image_head(const TvkLayout& l) {
    return {tvk_layout_size(l),
            tvk_at(l, "w"),
            tvk_at(l, "h"),
            tvk_at(l, "mask_present"),
            tvk_at(l, "mask_zero"),
            tvk_at(l, "mask_bytes"),
            tvk_at(l, "image_present"),
            tvk_at(l, "colour_kind"),
            tvk_at(l, "palette_component"),
            tvk_at(l, "palette_entries"),
            tvk_at(l, "palette_bytes"),
            tvk_at(l, "planes"),
            tvk_at(l, "bits_per_sample"),
            tvk_at(l, "pixel_planes"),
            tvk_at(l, "image_bytes"),
            tvk_at(l, "sample_kind"),
            tvk_at(l, "rotation_hint")};
}

// Class D: text.
TVK_LAYOUT(kTvkFont, TVK_FIELDS({"font", 0, U16})); // the device font number with bit 0 set
TVK_LAYOUT(kTvkFontScale, TVK_FIELDS(TVK_MATRIX_FIELDS(0, I16, 2)));
TVK_LAYOUT(kTvkFontScaleF, TVK_FIELDS(TVK_MATRIX_FIELDS(0, F32, 4)));
// String at a fixed advance: code_bytes / 2 u16 codes follow. Spacing 1 advance along
// x, 2 a single placement.
TVK_LAYOUT(kTvkDrawStringA,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"spacing", 4, U8}, {"advance", 5, I16},
                      {"code_bytes", 7, U16}, {"codes_offset", 9, U32}),
           tvk_bytes("codes", "codes_offset", "code_bytes", U16));
TVK_LAYOUT(kTvkDrawStringAF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"spacing", 8, U8}, {"advance", 9, F32},
                      {"code_bytes", 13, U16}, {"codes_offset", 15, U32}),
           tvk_bytes("codes", "codes_offset", "code_bytes", U16));
// String with x offsets: offset_count offsets of the 2nd and later characters from the
// first, then code_bytes / 2 codes.
TVK_LAYOUT(kTvkDrawStringB,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"along", 4, U8}, {"offset_count", 5, U16},
                      {"offsets_offset", 7, U32}, {"code_bytes", 11, U16}, {"codes_offset", 13, U32}),
           tvk_values("offsets", "offsets_offset", "offset_count", I16),
           tvk_bytes("codes", "codes_offset", "code_bytes", U16));
TVK_LAYOUT(kTvkDrawStringBF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"along", 8, U8}, {"offset_count", 9, U16},
                      {"offsets_offset", 11, U32}, {"code_bytes", 15, U16}, {"codes_offset", 17, U32}),
           tvk_values("offsets", "offsets_offset", "offset_count", F32),
           tvk_bytes("codes", "codes_offset", "code_bytes", U16));
// One glyph with its block.
TVK_LAYOUT(kTvkDrawDataA,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"run_mode", 4, U8}, {"advance", 5, I16},
                      {"reserved", 7, I16}, {"glyph_count", 9, U16}, {"glyphs_offset", 11, U32},
                      {"glyph_bytes", 15, U32}),
           tvk_bytes("glyphs", "glyphs_offset", "glyph_bytes"));
TVK_LAYOUT(kTvkDrawDataAF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"run_mode", 8, U8}, {"advance", 9, F32},
                      {"reserved", 13, U32}, {"glyph_count", 17, U16}, {"glyphs_offset", 19, U32},
                      {"glyph_bytes", 23, U32}),
           tvk_bytes("glyphs", "glyphs_offset", "glyph_bytes"));
// A run of glyphs: offset_count offsets (x in mode 1, y in mode 2, pairs in mode 3),
// then one block per glyph.
TVK_LAYOUT(kTvkDrawDataB,
           TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"one", 4, U8}, {"run_mode", 5, U8},
                      {"offset_count", 6, U16}, {"offsets_offset", 8, U32}, {"glyphs_offset", 12, U32},
                      {"glyph_bytes", 16, U32}),
           tvk_values("offsets", "offsets_offset", "offset_count", I16),
           tvk_bytes("glyphs", "glyphs_offset", "glyph_bytes"));
TVK_LAYOUT(kTvkDrawDataBF,
           TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"one", 8, U8}, {"run_mode", 9, U8},
                      {"offset_count", 10, U16}, {"offsets_offset", 12, U32}, {"glyphs_offset", 16, U32},
                      {"glyph_bytes", 20, U32}),
           tvk_values("offsets", "offsets_offset", "offset_count", F32),
           tvk_bytes("glyphs", "glyphs_offset", "glyph_bytes"));
// Printer glyph cache: register at a cache address (a multiple of 64) or its granule
// (address / 64), show, and the move records that only the reader knows.
TVK_LAYOUT(kTvkDownLoadFont,
           TVK_FIELDS({"address", 0, U32}, {"glyph_bytes", 4, U32}, {"glyph_offset", 8, U32}),
           tvk_bytes("glyphs", "glyph_offset", "glyph_bytes"));
TVK_LAYOUT(kTvkDownLoadFontB,
           TVK_FIELDS({"granule", 0, U16}, {"glyph_bytes", 2, U32}, {"glyph_offset", 6, U32}),
           tvk_bytes("glyphs", "glyph_offset", "glyph_bytes"));
TVK_LAYOUT(kTvkShowFont, TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"address", 4, U32}));
TVK_LAYOUT(kTvkShowFontF, TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"address", 8, U32}));
TVK_LAYOUT(kTvkShowFontB, TVK_FIELDS({"x", 0, I16}, {"y", 2, I16}, {"granule", 4, U16}));
TVK_LAYOUT(kTvkShowFontBF, TVK_FIELDS({"x", 0, F32}, {"y", 4, F32}, {"granule", 8, U16}));
TVK_LAYOUT(kTvkMoveFont, TVK_FIELDS({"first", 0, U32}, {"second", 4, U32}));
TVK_LAYOUT(kTvkMoveFontB, TVK_FIELDS({"first", 0, U16}, {"second", 2, U16}));

// FF: bit 0 the thin-line flag, bit 2 the subpath flag.
TVK_LAYOUT(kTvkSetCureDrawMode, TVK_FIELDS({"flags", 0, U8}));

// Glyph blocks (big-endian, each a multiple of 4 bytes). The first u32 holds the block
// size and the kind bits.
TVK_LAYOUT(kTvkBitmapGlyph,
           TVK_FIELDS({"kind_size", 0, U32}, {"origin_x", 4, F32}, {"origin_y", 8, F32}, {"h", 12, U16},
                      {"w", 14, U16}, {"row_bytes", 16, U8}, {"one", 17, U8}));
TVK_LAYOUT(kTvkOutlineGlyph, TVK_FIELDS({"kind_size", 0, U32}, {"points", 4, U16}, {"types", 6, U16}));
#define TVK_GLYPH_BITMAP 0x00400000u // bit 22: bitmap block
#define TVK_GLYPH_BITMAP_SIZE 0x003FFFFFu
#define TVK_GLYPH_OUTLINE_SIZE 0x0003FFFFu
#define TVK_GLYPH_OUTLINE_FLOAT 0x00200000u // bit 21: float points
#define TVK_GLYPH_OUTLINE_GRAY 0x01000000u  // bit 24
#define TVK_GLYPH_OUTLINE_BOLD 0x38000000u  // bits 27-29: emboldened by simulation
#define TVK_GLYPH_BITMAP_PAD 0x11u
#define TVK_GLYPH_OUTLINE_PAD 0x22u
// Outline type codes, 4 bits each, two to a byte, the first in the high nibble.
#define TVK_OUTLINE_MOVE 1u
#define TVK_OUTLINE_LINE 2u
#define TVK_OUTLINE_BEZIER 4u
#define TVK_OUTLINE_CLOSE 5u
#define TVK_OUTLINE_END 6u

// The six floats of a transform as the control records carry them.
TVK_LAYOUT(kTvkMatrixF, TVK_FIELDS(TVK_MATRIX_FIELDS(0, F32, 4)));

// Every drawing record with a payload and its layout. (AC, BA, BC and BD carry none;
// BV, Bv, EG and Fa are read without a layout.)
struct TvkRecord {
    uint16_t opcode;
    const TvkLayout* layout;
};
inline constexpr TvkRecord kTvkDrawingRecords[] = {
    {TVKOP_CLIPBOX, &kTvkClipBox},
    {TVKOP_CLIPBOXF, &kTvkClipBoxF},
    {TVKOP_LINEWIDTH, &kTvkLineWidth},
    {TVKOP_LINEWIDTHF, &kTvkLineWidthF},
    {TVKOP_LINECAP, &kTvkLineCap},
    {TVKOP_LINEJOIN, &kTvkLineJoin},
    {TVKOP_LINEMITER, &kTvkLineMiter},
    {TVKOP_LINEMITERF, &kTvkLineMiterF},
    {TVKOP_LINESTYLE, &kTvkLineStyle},
    {TVKOP_LINESTYLEF, &kTvkLineStyleF},
    {TVKOP_STROKE, &kTvkStroke},
    {TVKOP_FILLMODE, &kTvkFillMode},
    {TVKOP_DRAWMODE, &kTvkDrawMode},
    {TVKOP_ROPMODE, &kTvkRopMode},
    {TVKOP_SOLIDCOLOR, &kTvkSolidColor},
    {TVKOP_HATCHPATTERN, &kTvkHatchPattern},
    {TVKOP_HATCHPATTERNF, &kTvkHatchPatternF},
    {TVKOP_MASKPATTERN, &kTvkMaskPattern},
    {TVKOP_MASKPATTERNF, &kTvkMaskPatternF},
    {TVKOP_RASTERPATTERN, &kTvkRasterPattern},
    {TVKOP_RASTERPATTERNF, &kTvkRasterPatternF},
    {TVKOP_BACKCOLOR, &kTvkBackColor},
    {TVKOP_MOVETO, &kTvkMoveTo},
    {TVKOP_MOVETOF, &kTvkMoveToF},
    {TVKOP_LINETO, &kTvkLineTo},
    {TVKOP_LINETOF, &kTvkLineToF},
    {TVKOP_LINETOV, &kTvkLineToV},
    {TVKOP_CURVETO, &kTvkCurveTo},
    {TVKOP_CURVETOF, &kTvkCurveToF},
    {TVKOP_DRAWELLIPSE, &kTvkDrawEllipse},
    {TVKOP_DRAWELLIPSEF, &kTvkDrawEllipseF},
    {TVKOP_DRAWBOX, &kTvkDrawBox},
    {TVKOP_DRAWBOXF, &kTvkDrawBoxF},
    {TVKOP_DRAWIMAGEMASK, &kTvkDrawImageMask},
    {TVKOP_DRAWIMAGEMASKF, &kTvkDrawImageMaskF},
    {TVKOP_DRAWIMAGE, &kTvkDrawImage},
    {TVKOP_DRAWIMAGEF, &kTvkDrawImageF},
    {TVKOP_FONT, &kTvkFont},
    {TVKOP_FONTSCALE, &kTvkFontScale},
    {TVKOP_FONTSCALEF, &kTvkFontScaleF},
    {TVKOP_DRAWSTRINGA, &kTvkDrawStringA},
    {TVKOP_DRAWSTRINGAF, &kTvkDrawStringAF},
    {TVKOP_DRAWSTRINGB, &kTvkDrawStringB},
    {TVKOP_DRAWSTRINGBF, &kTvkDrawStringBF},
    {TVKOP_DRAWDATAA, &kTvkDrawDataA},
    {TVKOP_DRAWDATAAF, &kTvkDrawDataAF},
    {TVKOP_DRAWDATAB, &kTvkDrawDataB},
    {TVKOP_DRAWDATABF, &kTvkDrawDataBF},
    {TVKOP_DOWNLOADFONT, &kTvkDownLoadFont},
    {TVKOP_DOWNLOADFONTB, &kTvkDownLoadFontB},
    {TVKOP_SHOWFONT, &kTvkShowFont},
    {TVKOP_SHOWFONTF, &kTvkShowFontF},
    {TVKOP_SHOWFONTB, &kTvkShowFontB},
    {TVKOP_SHOWFONTBF, &kTvkShowFontBF},
    {TVKOP_MOVEFONT, &kTvkMoveFont},
    {TVKOP_MOVEFONTB, &kTvkMoveFontB},
    {TVKOP_SETCUREDRAWMODE, &kTvkSetCureDrawMode},
};

// The index of a drawing record in kTvkDrawingRecords, or -1.
constexpr int tvk_drawing_index(uint16_t opcode) {
    for (size_t i = 0; i < sizeof kTvkDrawingRecords / sizeof(TvkRecord); ++i)
        if (kTvkDrawingRecords[i].opcode == opcode)
            return int(i);
    return -1;
}
// At run time the spooler side finds a record's layout through kavstream::drawing_layout
// (spooler/stream_reader/stream_reader.h), an index of this list made once.

// A part whose size is its count field times a unit (every part but pattern rows).
constexpr bool tvk_part_counted(const TvkPart& part) {
    return part.unit != 0;
}

// Sizes and offsets the stream's readers rely on.
static_assert(tvk_layout_size(kTvkClipBox) == 8 && tvk_layout_size(kTvkClipBoxF) == 16);
static_assert(tvk_layout_size(kTvkLineStyle) == 8 && tvk_layout_size(kTvkLineStyleF) == 10);
static_assert(tvk_field_offset(kTvkLineStyle, "elements_offset") == 4);
static_assert(tvk_field_offset(kTvkLineStyleF, "elements_offset") == 6);
static_assert(tvk_layout_size(kTvkRopMode) == 5 && tvk_layout_size(kTvkSolidColor) == 7);
static_assert(tvk_layout_size(kTvkHatchPattern) == 11 && tvk_layout_size(kTvkHatchPatternF) == 15);
static_assert(tvk_layout_size(kTvkMaskPattern) == 19 && tvk_layout_size(kTvkMaskPatternF) == 23);
static_assert(tvk_field_offset(kTvkMaskPattern, "rows_offset") == 15);
static_assert(tvk_field_offset(kTvkMaskPatternF, "rows_offset") == 19);
static_assert(tvk_layout_size(kTvkRasterPattern) == 20 && tvk_layout_size(kTvkRasterPatternF) == 24);
static_assert(tvk_layout_size(kTvkBackColor) == 7);
static_assert(tvk_layout_size(kTvkMoveTo) == 4 && tvk_layout_size(kTvkMoveToF) == 8);
static_assert(tvk_layout_size(kTvkLineTo) == 6 && tvk_field_offset(kTvkLineTo, "points_offset") == 2);
static_assert(tvk_layout_size(kTvkLineToV) == 10 && tvk_field_offset(kTvkLineToV, "deltas_offset") == 6);
static_assert(tvk_layout_size(kTvkCurveTo) == 6);
static_assert(tvk_layout_size(kTvkDrawEllipse) == 12 && tvk_layout_size(kTvkDrawEllipseF) == 24);
static_assert(tvk_layout_size(kTvkDrawImageMask) == 29 &&
              tvk_field_offset(kTvkDrawImageMask, "rows_offset") == 25);
static_assert(tvk_layout_size(kTvkDrawImageMaskF) == 45 &&
              tvk_field_offset(kTvkDrawImageMaskF, "rows_offset") == 41);
static_assert(tvk_layout_size(kTvkDrawImage) == 58 && tvk_layout_size(kTvkDrawImageF) == 74);
static_assert(tvk_field_offset(kTvkDrawImage, "w") == 16 && tvk_field_offset(kTvkDrawImageF, "w") == 32);
static_assert(tvk_field_offset(kTvkDrawImage, "mask_present") == 20);
static_assert(tvk_field_offset(kTvkDrawImage, "mask_bytes") == 22);
static_assert(tvk_field_offset(kTvkDrawImage, "image_present") == 26);
static_assert(tvk_field_offset(kTvkDrawImage, "colour_kind") == 27);
static_assert(tvk_field_offset(kTvkDrawImage, "palette_bytes") == 31);
static_assert(tvk_field_offset(kTvkDrawImage, "palette_offset") == 33);
static_assert(tvk_field_offset(kTvkDrawImage, "image_bytes") == 40);
static_assert(tvk_field_offset(kTvkDrawImage, "mask_offset") == 44);
static_assert(tvk_field_offset(kTvkDrawImage, "image_offset") == 48);
static_assert(tvk_field_offset(kTvkDrawImage, "sample_kind") == 52);
static_assert(tvk_field_offset(kTvkDrawImageF, "rotation_hint") == 70);
static_assert(tvk_field_offset(kTvkDrawImageF, "palette_offset") == 49);
static_assert(tvk_layout_size(kTvkFontScale) == 12 && tvk_layout_size(kTvkFontScaleF) == 24);
static_assert(tvk_layout_size(kTvkDrawStringA) == 13 &&
              tvk_field_offset(kTvkDrawStringA, "codes_offset") == 9);
static_assert(tvk_layout_size(kTvkDrawStringAF) == 19 &&
              tvk_field_offset(kTvkDrawStringAF, "codes_offset") == 15);
static_assert(tvk_layout_size(kTvkDrawStringB) == 17 &&
              tvk_field_offset(kTvkDrawStringB, "offsets_offset") == 7);
static_assert(tvk_field_offset(kTvkDrawStringB, "codes_offset") == 13);
static_assert(tvk_layout_size(kTvkDrawStringBF) == 21 &&
              tvk_field_offset(kTvkDrawStringBF, "offsets_offset") == 11);
static_assert(tvk_field_offset(kTvkDrawStringBF, "codes_offset") == 17);
static_assert(tvk_layout_size(kTvkDrawDataA) == 19 && tvk_field_offset(kTvkDrawDataA, "glyphs_offset") == 11);
static_assert(tvk_layout_size(kTvkDrawDataAF) == 27 &&
              tvk_field_offset(kTvkDrawDataAF, "glyphs_offset") == 19);
static_assert(tvk_layout_size(kTvkDrawDataB) == 20 && tvk_field_offset(kTvkDrawDataB, "offsets_offset") == 8);
static_assert(tvk_field_offset(kTvkDrawDataB, "glyphs_offset") == 12);
static_assert(tvk_layout_size(kTvkDrawDataBF) == 24 &&
              tvk_field_offset(kTvkDrawDataBF, "offsets_offset") == 12);
static_assert(tvk_field_offset(kTvkDrawDataBF, "glyphs_offset") == 16);
static_assert(tvk_layout_size(kTvkDownLoadFont) == 12 &&
              tvk_field_offset(kTvkDownLoadFont, "glyph_offset") == 8);
static_assert(tvk_layout_size(kTvkDownLoadFontB) == 10 &&
              tvk_field_offset(kTvkDownLoadFontB, "glyph_offset") == 6);
static_assert(tvk_layout_size(kTvkShowFont) == 8 && tvk_layout_size(kTvkShowFontF) == 12);
static_assert(tvk_layout_size(kTvkShowFontB) == 6 && tvk_layout_size(kTvkShowFontBF) == 10);
static_assert(tvk_layout_size(kTvkMoveFont) == 8 && tvk_layout_size(kTvkMoveFontB) == 4);
static_assert(tvk_layout_size(kTvkBitmapGlyph) == 18 && tvk_layout_size(kTvkOutlineGlyph) == 8);
static_assert(tvk_layout_size(kTvkMatrixF) == 24);

// Limits of the variable parts.
#define TVK_MAX_POINTS 65535u         // points of one BP, Bp or B0 record
#define TVK_MAX_CURVE_SEGMENTS 65535u // segments of one BU or Bu record
#define TVK_CURVE_SPLIT_SEGMENTS 21845u
#define TVK_MAX_STRING_CODES 32767u         // characters of one DC, Dc, DD or Dd: 2n fits u16
#define TVK_MAX_RUN_GLYPHS 65536u           // glyphs of one DF or Df in run modes 1 and 2
#define TVK_MAX_RUN_GLYPHS_PAIRS 32768u     // in run mode 3
#define TVK_MAX_RUN_OUTLINE_BYTES 16777215u // glyph block bytes of one run of outline glyphs

} // namespace tvkdraw
