// Decoding of the drawing records (classes A to D and FF) for the stream reader: the
// fixed part field by field from its layout, then the variable part, with every count
// and offset checked against the payload.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "drawing_records.h"
#include "stream_reader.h"

namespace kavstream {

namespace {

using namespace tvkdraw;
using Bytes = std::span<const uint8_t>;

// What follows the fixed part.
enum class Tail : uint8_t {
    None,       // nothing: the payload is the fixed part
    Dashes,     // AH/Ah: count elements when dashed
    MaskRows,   // AO/Ao: h rows of (w + 7) / 8 bytes
    Pixels,     // AP/Ap: pixel_bytes
    Points,     // BP/Bp: count points
    Deltas,     // B0: delta_bytes of count pairs
    Curves,     // BU/Bu: segments x 3 points
    ImageMask,  // CP/Cp: mask_bytes
    Image,      // CQ/Cq: mask, palette, image
    CodesA,     // DC/Dc
    CodesB,     // DD/Dd
    OneGlyph,   // DE/De
    GlyphRun,   // DF/Df
    CacheGlyph, // DH/DL
    Raw,        // BV, Bv, EG, Fa: read by the parser, with no layout of their own
};

struct RecordLayout {
    uint16_t opcode;
    const TvkField* head;
    size_t fields;
    Tail tail;
    bool floatForm; // float points and offsets in the variable part
};

template <size_t N>
constexpr RecordLayout l_layout(uint16_t opcode, const TvkField (&head)[N], Tail tail = Tail::None,
                                bool f = false) {
    return {opcode, head, N, tail, f};
}
constexpr RecordLayout l_bare(uint16_t opcode, Tail tail = Tail::None) {
    return {opcode, nullptr, 0, tail, false};
}

constexpr RecordLayout kLayouts[] = {
    l_layout(TVKOP_CLIPBOX, kTvkClipBox),
    l_layout(TVKOP_CLIPBOXF, kTvkClipBoxF),
    l_bare(TVKOP_CLIP),
    l_layout(TVKOP_LINEWIDTH, kTvkLineWidth),
    l_layout(TVKOP_LINEWIDTHF, kTvkLineWidthF),
    l_layout(TVKOP_LINECAP, kTvkLineCap),
    l_layout(TVKOP_LINEJOIN, kTvkLineJoin),
    l_layout(TVKOP_LINEMITER, kTvkLineMiter),
    l_layout(TVKOP_LINEMITERF, kTvkLineMiterF),
    l_layout(TVKOP_LINESTYLE, kTvkLineStyle, Tail::Dashes),
    l_layout(TVKOP_LINESTYLEF, kTvkLineStyleF, Tail::Dashes, true),
    l_layout(TVKOP_STROKE, kTvkStroke),
    l_layout(TVKOP_FILLMODE, kTvkFillMode),
    l_layout(TVKOP_DRAWMODE, kTvkDrawMode),
    l_layout(TVKOP_ROPMODE, kTvkRopMode),
    l_layout(TVKOP_SOLIDCOLOR, kTvkSolidColor),
    l_layout(TVKOP_HATCHPATTERN, kTvkHatchPattern),
    l_layout(TVKOP_HATCHPATTERNF, kTvkHatchPatternF),
    l_layout(TVKOP_MASKPATTERN, kTvkMaskPattern, Tail::MaskRows),
    l_layout(TVKOP_MASKPATTERNF, kTvkMaskPatternF, Tail::MaskRows),
    l_layout(TVKOP_RASTERPATTERN, kTvkRasterPattern, Tail::Pixels),
    l_layout(TVKOP_RASTERPATTERNF, kTvkRasterPatternF, Tail::Pixels),
    l_layout(TVKOP_BACKCOLOR, kTvkBackColor),
    l_bare(TVKOP_NEWPATH),
    l_layout(TVKOP_MOVETO, kTvkMoveTo),
    l_layout(TVKOP_MOVETOF, kTvkMoveToF),
    l_bare(TVKOP_CLOSEPATH),
    l_bare(TVKOP_DRAWPATH),
    l_layout(TVKOP_LINETO, kTvkLineTo, Tail::Points),
    l_layout(TVKOP_LINETOF, kTvkLineTo, Tail::Points, true),
    l_layout(TVKOP_LINETOV, kTvkLineToV, Tail::Deltas),
    l_layout(TVKOP_CURVETO, kTvkCurveTo, Tail::Curves),
    l_layout(TVKOP_CURVETOF, kTvkCurveTo, Tail::Curves, true),
    l_bare(TVKOP_BOX, Tail::Raw),
    l_bare(TVKOP_BOXF, Tail::Raw),
    l_layout(TVKOP_DRAWELLIPSE, kTvkDrawEllipse),
    l_layout(TVKOP_DRAWELLIPSEF, kTvkDrawEllipseF),
    l_layout(TVKOP_DRAWBOX, kTvkDrawBox),
    l_layout(TVKOP_DRAWBOXF, kTvkDrawBoxF),
    l_layout(TVKOP_DRAWIMAGEMASK, kTvkDrawImageMask, Tail::ImageMask),
    l_layout(TVKOP_DRAWIMAGEMASKF, kTvkDrawImageMaskF, Tail::ImageMask),
    l_layout(TVKOP_DRAWIMAGE, kTvkDrawImage, Tail::Image),
    l_layout(TVKOP_DRAWIMAGEF, kTvkDrawImageF, Tail::Image),
    l_layout(TVKOP_FONT, kTvkFont),
    l_layout(TVKOP_FONTSCALE, kTvkFontScale),
    l_layout(TVKOP_FONTSCALEF, kTvkFontScaleF),
    l_layout(TVKOP_DRAWSTRINGA, kTvkDrawStringA, Tail::CodesA),
    l_layout(TVKOP_DRAWSTRINGAF, kTvkDrawStringAF, Tail::CodesA),
    l_layout(TVKOP_DRAWSTRINGB, kTvkDrawStringB, Tail::CodesB),
    l_layout(TVKOP_DRAWSTRINGBF, kTvkDrawStringBF, Tail::CodesB, true),
    l_layout(TVKOP_DRAWDATAA, kTvkDrawDataA, Tail::OneGlyph),
    l_layout(TVKOP_DRAWDATAAF, kTvkDrawDataAF, Tail::OneGlyph),
    l_layout(TVKOP_DRAWDATAB, kTvkDrawDataB, Tail::GlyphRun),
    l_layout(TVKOP_DRAWDATABF, kTvkDrawDataBF, Tail::GlyphRun, true),
    l_layout(TVKOP_DOWNLOADFONT, kTvkDownLoadFont, Tail::CacheGlyph),
    l_layout(TVKOP_DOWNLOADFONTB, kTvkDownLoadFontB, Tail::CacheGlyph),
    l_layout(TVKOP_SHOWFONT, kTvkShowFont),
    l_layout(TVKOP_SHOWFONTF, kTvkShowFontF),
    l_layout(TVKOP_SHOWFONTB, kTvkShowFontB),
    l_layout(TVKOP_SHOWFONTBF, kTvkShowFontBF),
    l_layout(TVKOP_MOVEFONT, kTvkMoveFont),
    l_layout(TVKOP_MOVEFONTB, kTvkMoveFontB),
    l_layout(TVKOP_SETCUREDRAWMODE, kTvkSetCureDrawMode),
    l_bare(TVKOP_PAPERSIZE_LETTER, Tail::Raw),
    l_bare(TVKOP_PATTERNRESF, Tail::Raw),
};

// A field's value as JSON: floats as the shortest text that reads back, integers as
// they are.
std::string l_number(double v, TvkType t) {
    return t == TvkType::F32 ? json_float(float(v)) : json_number(int64_t(v));
}

// The value of a field of type t at offset at; false past the end.
bool l_value(Bytes p, size_t at, TvkType t, bool bigEndian, double* v) {
    uint32_t raw = 0;
    const size_t width = tvk_type_width(t);
    if (!(bigEndian ? kav_get_be(p, at, width, &raw) : kav_get_le(p, at, width, &raw)))
        return false;
    switch (t) {
        case TvkType::I16:
            *v = int16_t(uint16_t(raw));
            break;
        case TvkType::F32: {
            float f;
            std::memcpy(&f, &raw, 4);
            *v = f;
            break;
        }
        default:
            *v = raw;
    }
    return true;
}

// A list of count values of type t from at.
std::string l_list(Bytes p, size_t at, size_t count, TvkType t, size_t group = 1) {
    std::string s = "[";
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        l_value(p, at + i * tvk_type_width(t), t, false, &v);
        if (group > 1 && i % group == 0)
            s += i == 0 ? "[" : ",[";
        else if (i != 0)
            s += ",";
        s += l_number(v, t);
        if (group > 1 && i % group == group - 1)
            s += "]";
    }
    return s + "]";
}

struct Decoder {
    uint16_t opcode;
    Bytes p;
    Fields& out;
    std::string& error;
    bool describe = true; // false: the sizes only, no field is made

    Describe fail(const char* what, uint64_t a = 0, uint64_t b = 0) {
        char t[200];
        std::snprintf(t, sizeof t, what, (unsigned long long)a, (unsigned long long)b);
        error = opcode_name(opcode) + ": " + t;
        return Describe::Malformed;
    }
    void add(const char* name, std::string json) { out.push_back({name, std::move(json)}); }
    // The value of a head field by name (0 when the layout has no such field).
    double field(const RecordLayout& layout, std::string_view name) {
        for (size_t i = 0; i < layout.fields; ++i)
            if (name == layout.head[i].name) {
                double v = 0;
                l_value(p, layout.head[i].offset, layout.head[i].type, false, &v);
                return v;
            }
        return 0;
    }
    uint64_t u(const RecordLayout& layout, std::string_view name) { return uint64_t(field(layout, name)); }
    // The payload must end exactly where its fields say.
    Describe expectSize(uint64_t size) {
        if (p.size() != size)
            return fail("payload of %llu bytes, its fields give %llu", p.size(), size);
        return Describe::Done;
    }
    Describe expectOffset(const RecordLayout& layout, const char* name, uint64_t want) {
        const uint64_t got = u(layout, name);
        if (got != want) {
            char t[120];
            std::snprintf(t, sizeof t, "%s %llu where the variable part starts at %llu", name,
                          (unsigned long long)got, (unsigned long long)want);
            error = opcode_name(opcode) + ": " + t;
            return Describe::Malformed;
        }
        return Describe::Done;
    }

    // Glyph blocks from at to the end of the payload, count of them (0: as many as fit).
    Describe glyphs(size_t at, uint64_t bytes, uint64_t count) {
        if (at > p.size() || bytes != p.size() - at)
            return fail("glyph data of %llu bytes where %llu remain", bytes,
                        at > p.size() ? 0 : p.size() - at);
        std::string list = "[";
        uint64_t n = 0;
        for (size_t pos = at; pos < p.size(); ++n) {
            uint32_t kind = 0;
            kav_get_u32be(p, pos, &kind);
            const bool bitmap = (kind & TVK_GLYPH_BITMAP) != 0;
            const uint64_t size = kind & (bitmap ? TVK_GLYPH_BITMAP_SIZE : TVK_GLYPH_OUTLINE_SIZE);
            if (size < 8 || size % 4 != 0 || size > p.size() - pos)
                return fail("glyph block at %llu gives a size of %llu", pos, size);
            const Bytes block = p.subspan(pos, size_t(size));
            std::string s;
            if (bitmap) {
                double v[6] = {};
                for (size_t i = 1; i < 7; ++i)
                    l_value(block, kTvkBitmapGlyph[i].offset, kTvkBitmapGlyph[i].type, true, &v[i - 1]);
                const uint64_t rows = uint64_t(v[4]) * uint64_t(v[2]);
                if (size < 18 || rows > size - 18)
                    return fail("bitmap glyph block of %llu bytes holds rows of %llu bytes", size, rows);
                s = "{\"kind\":\"bitmap\",\"size\":" + std::to_string(size) +
                    ",\"origin_x\":" + json_float(float(v[0])) + ",\"origin_y\":" + json_float(float(v[1])) +
                    ",\"h\":" + json_number(int64_t(v[2])) + ",\"w\":" + json_number(int64_t(v[3])) +
                    ",\"row_bytes\":" + json_number(int64_t(v[4])) +
                    ",\"rows\":" + json_hex(block.subspan(18, size_t(rows))) + "}";
            } else {
                const bool isFloat = (kind & TVK_GLYPH_OUTLINE_FLOAT) != 0;
                uint16_t points = 0, types = 0;
                kav_get_u16be(block, 4, &points);
                kav_get_u16be(block, 6, &types);
                const uint64_t c = isFloat ? 8 : 4;
                if (8 + points * c + (types + 1u) / 2 > size)
                    return fail("outline glyph block of %llu bytes is too short for its %llu points", size,
                                points);
                std::string pts = "[";
                for (size_t i = 0; i < points; ++i) {
                    double x = 0, y = 0;
                    const TvkType t = isFloat ? TvkType::F32 : TvkType::I16;
                    l_value(block, 8 + i * c, t, true, &x);
                    l_value(block, 8 + i * c + c / 2, t, true, &y);
                    pts += (i ? ",[" : "[") + l_number(x, t) + "," + l_number(y, t) + "]";
                }
                std::string codes = "[";
                for (size_t i = 0; i < types; ++i) {
                    const uint8_t b = block[8 + points * c + i / 2];
                    codes += (i ? "," : "") + std::to_string(i % 2 ? b & 0xF : b >> 4);
                }
                s = "{\"kind\":\"outline\",\"size\":" + std::to_string(size) +
                    ",\"float\":" + (isFloat ? "true" : "false") +
                    ",\"gray\":" + ((kind & TVK_GLYPH_OUTLINE_GRAY) ? "true" : "false") +
                    ",\"bold\":" + std::to_string((kind & TVK_GLYPH_OUTLINE_BOLD) >> 27) +
                    ",\"points\":" + pts + "],\"types\":" + codes + "]}";
            }
            list += (n ? "," : "") + s;
            pos += size_t(size);
        }
        if (count != 0 && n != count)
            return fail("%llu glyph blocks where the record counts %llu", n, count);
        add("glyphs", list + "]");
        return Describe::Done;
    }

    Describe tail(const RecordLayout& layout, size_t head) {
        const TvkType pt = layout.floatForm ? TvkType::F32 : TvkType::I16;
        const uint64_t pw = tvk_type_width(pt);
        Describe r;
        switch (layout.tail) {
            case Tail::None:
                return expectSize(head);
            case Tail::Raw:
                add("bytes", json_hex(p));
                return Describe::Done;
            case Tail::Dashes: {
                if (u(layout, "kind") != 6)
                    return expectSize(head);
                const uint64_t n = u(layout, "count");
                if ((r = expectOffset(layout, "elements_offset", head)) != Describe::Done ||
                    (r = expectSize(head + n * pw)) != Describe::Done)
                    return r;
                add("elements", l_list(p, head, n, pt));
                return Describe::Done;
            }
            case Tail::MaskRows: {
                const uint64_t bytes = (u(layout, "w") + 7) / 8 * u(layout, "h");
                if ((r = expectOffset(layout, "rows_offset", head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                add("rows", json_hex(p.subspan(head)));
                return Describe::Done;
            }
            case Tail::Pixels: {
                const uint64_t bytes = u(layout, "pixel_bytes");
                if (bytes != 3 * u(layout, "w") * u(layout, "h"))
                    return fail("pixel_bytes %llu for w x h of %llu pixels", bytes,
                                u(layout, "w") * u(layout, "h"));
                if ((r = expectOffset(layout, "pixels_offset", head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                add("pixels", json_hex(p.subspan(head)));
                return Describe::Done;
            }
            case Tail::Points:
            case Tail::Curves: {
                const bool curve = layout.tail == Tail::Curves;
                const uint64_t n = u(layout, curve ? "segments" : "count") * (curve ? 3 : 1);
                if ((r = expectOffset(layout, "points_offset", head)) != Describe::Done ||
                    (r = expectSize(head + n * 2 * pw)) != Describe::Done)
                    return r;
                add("points", l_list(p, head, size_t(2 * n), pt, 2));
                return Describe::Done;
            }
            case Tail::Deltas: {
                const uint64_t bytes = u(layout, "delta_bytes"), n = u(layout, "count");
                if ((r = expectOffset(layout, "deltas_offset", head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                std::string list = "[";
                size_t pos = head;
                for (uint64_t i = 0; i < 2 * n; ++i) {
                    // Any length of the code is read, up to three bytes.
                    if (pos >= p.size())
                        return fail("delta %llu of %llu lies past the delta bytes", i / 2 + 1, n);
                    uint8_t b = p[pos++];
                    const bool negative = (b & 0x40) != 0;
                    int64_t m = b & 0x3F;
                    for (int k = 1; (b & 0x80) != 0; ++k) {
                        if (k == 3 || pos >= p.size())
                            return fail("delta code at %llu runs past %llu bytes", pos,
                                        k == 3 ? 3 : p.size());
                        b = p[pos++];
                        m = (m << 7) | (b & 0x7F);
                    }
                    list += (i % 2 ? ","
                             : i   ? ",["
                                   : "[") +
                            std::to_string(negative ? -m : m) + (i % 2 ? "]" : "");
                }
                if (pos != p.size())
                    return fail("%llu delta bytes left over after %llu pairs", p.size() - pos, n);
                add("deltas", list + "]");
                return Describe::Done;
            }
            case Tail::ImageMask: {
                const uint64_t bytes = u(layout, "mask_bytes");
                if (bytes != (u(layout, "w") + 7) / 8 * u(layout, "h"))
                    return fail("mask_bytes %llu for rows of w %llu", bytes, u(layout, "w"));
                if ((r = expectOffset(layout, "rows_offset", head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                add("rows", json_hex(p.subspan(head)));
                return Describe::Done;
            }
            case Tail::Image: {
                const uint64_t m = u(layout, "mask_bytes"), pal = u(layout, "palette_bytes"),
                               i = u(layout, "image_bytes");
                if ((r = expectOffset(layout, "mask_offset", m != 0 ? head : 0)) != Describe::Done ||
                    (r = expectOffset(layout, "palette_offset", head + m)) != Describe::Done ||
                    (r = expectOffset(layout, "image_offset", head + m + pal)) != Describe::Done ||
                    (r = expectSize(head + m + pal + i)) != Describe::Done)
                    return r;
                if (pal != 3 * u(layout, "palette_entries"))
                    return fail("palette_bytes %llu for %llu entries", pal, u(layout, "palette_entries"));
                add("mask", json_hex(p.subspan(head, size_t(m))));
                add("palette", json_hex(p.subspan(head + size_t(m), size_t(pal))));
                add("image", json_hex(p.subspan(head + size_t(m + pal))));
                return Describe::Done;
            }
            case Tail::CodesA:
            case Tail::CodesB: {
                const uint64_t bytes = u(layout, "code_bytes");
                if (bytes % 2 != 0)
                    return fail("an odd code_bytes %llu", bytes);
                size_t at = head;
                if (layout.tail == Tail::CodesB) {
                    const uint64_t k = u(layout, "offset_count");
                    if (k + 1 != bytes / 2)
                        return fail("%llu offsets for %llu characters", k, bytes / 2);
                    if ((r = expectOffset(layout, "offsets_offset", head)) != Describe::Done)
                        return r;
                    at += size_t(k * pw);
                    if (at <= p.size())
                        add("offsets", l_list(p, head, size_t(k), pt));
                }
                if ((r = expectOffset(layout, "codes_offset", at)) != Describe::Done ||
                    (r = expectSize(at + bytes)) != Describe::Done)
                    return r;
                add("codes", l_list(p, at, size_t(bytes / 2), TvkType::U16));
                return Describe::Done;
            }
            case Tail::OneGlyph:
                if (u(layout, "glyph_count") != 1)
                    return fail("a glyph count of %llu in a one-glyph record", u(layout, "glyph_count"));
                if ((r = expectOffset(layout, "glyphs_offset", head)) != Describe::Done)
                    return r;
                return glyphs(head, u(layout, "glyph_bytes"), 1);
            case Tail::GlyphRun: {
                const uint64_t k = u(layout, "offset_count"), mode = u(layout, "run_mode");
                if (mode < 1 || mode > 3 || (mode == 3 && k % 2 != 0))
                    return fail("run mode %llu with %llu offsets", mode, k);
                if ((r = expectOffset(layout, "offsets_offset", head)) != Describe::Done ||
                    (r = expectOffset(layout, "glyphs_offset", head + k * pw)) != Describe::Done)
                    return r;
                if (head + k * pw > p.size())
                    return expectSize(head + k * pw + u(layout, "glyph_bytes"));
                add("offsets", l_list(p, head, size_t(k), pt, mode == 3 ? 2 : 1));
                return glyphs(size_t(head + k * pw), u(layout, "glyph_bytes"), mode == 3 ? k / 2 + 1 : k + 1);
            }
            case Tail::CacheGlyph:
                if ((r = expectOffset(layout, "glyph_offset", head)) != Describe::Done)
                    return r;
                return glyphs(head, u(layout, "glyph_bytes"), 1);
        }
        return Describe::Done;
    }

    // The size the record's own fields give its payload (the fixed part and the counted
    // variable part), without the checks of what the parts hold.
    Describe size(const RecordLayout& layout, size_t head) {
        const uint64_t pw = tvk_type_width(layout.floatForm ? TvkType::F32 : TvkType::I16);
        switch (layout.tail) {
            case Tail::None:
                return expectSize(head);
            case Tail::Raw:
                return Describe::Done;
            case Tail::Dashes:
                return expectSize(head + (u(layout, "kind") == 6 ? u(layout, "count") * pw : 0));
            case Tail::MaskRows:
            case Tail::ImageMask:
                return expectSize(head + (u(layout, "w") + 7) / 8 * u(layout, "h"));
            case Tail::Pixels:
                return expectSize(head + u(layout, "pixel_bytes"));
            case Tail::Points:
                return expectSize(head + u(layout, "count") * 2 * pw);
            case Tail::Curves:
                return expectSize(head + u(layout, "segments") * 6 * pw);
            case Tail::Deltas:
                return expectSize(head + u(layout, "delta_bytes"));
            case Tail::Image:
                return expectSize(head + u(layout, "mask_bytes") + u(layout, "palette_bytes") +
                                  u(layout, "image_bytes"));
            case Tail::CodesA:
                return expectSize(head + u(layout, "code_bytes"));
            case Tail::CodesB:
                return expectSize(head + u(layout, "offset_count") * pw + u(layout, "code_bytes"));
            case Tail::OneGlyph:
            case Tail::CacheGlyph:
                return expectSize(head + u(layout, "glyph_bytes"));
            case Tail::GlyphRun:
                return expectSize(head + u(layout, "offset_count") * pw + u(layout, "glyph_bytes"));
        }
        return Describe::Done;
    }

    Describe run(const RecordLayout& layout) {
        const size_t head = layout.fields == 0 ? 0
                                               : layout.head[layout.fields - 1].offset +
                                                     tvk_type_width(layout.head[layout.fields - 1].type);
        if (p.size() < head)
            return fail("payload of %llu bytes, the fixed part needs %llu", p.size(), head);
        if (!describe)
            return size(layout, head);
        for (size_t i = 0; i < layout.fields; ++i) {
            double v = 0;
            l_value(p, layout.head[i].offset, layout.head[i].type, false, &v);
            add(layout.head[i].name, l_number(v, layout.head[i].type));
        }
        return tail(layout, head);
    }
};

} // namespace

Describe describe_drawing_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                                 std::string& error) {
    for (const RecordLayout& layout : kLayouts)
        if (layout.opcode == opcode) {
            Decoder d{opcode, payload, out, error};
            return d.run(layout);
        }
    return Describe::NotMine;
}

Describe check_drawing_record(uint16_t opcode, std::span<const uint8_t> payload, std::string& error) {
    for (const RecordLayout& layout : kLayouts)
        if (layout.opcode == opcode) {
            Fields none;
            Decoder d{opcode, payload, none, error};
            d.describe = false;
            return d.run(layout);
        }
    return Describe::NotMine;
}

} // namespace kavstream
