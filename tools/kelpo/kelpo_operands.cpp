// The operands of every KELPO record, read field by field in the order the writer puts
// them, with every count checked against the bytes that remain. Multi-byte operands are
// big-endian; data parts (patterns, palettes, masks, image data, glyph blocks) are
// stepped over and given as their lengths.
#include <cstring>
#include <string>

#include "byte_order.h"
#include "drawing_records.h"
#include "kelpo_reader.h"

namespace kavkelpo {

namespace {

using Bytes = std::span<const uint8_t>;

enum class T : uint8_t { U8, I16, U16, U32, I32, F32 };

constexpr size_t l_width(T t) {
    return t == T::U8 ? 1 : (t == T::I16 || t == T::U16) ? 2 : 4;
}

float l_float(uint32_t raw) {
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
}

// The JSON text of a value of type t from its raw big-endian bits.
std::string l_json(uint32_t raw, T t) {
    switch (t) {
        case T::I16:
            return std::to_string(int16_t(uint16_t(raw)));
        case T::I32:
            return std::to_string(int32_t(raw));
        case T::F32:
            return kavstream::json_float(l_float(raw));
        default:
            return std::to_string(raw);
    }
}

// Reads the operands of one record; the first shortage sets the error and stops every
// later read.
struct Operands {
    Bytes b;
    size_t pos;
    std::string_view op;
    Content content;
    Fields& out;
    std::string& error;
    Parts* parts = nullptr;
    bool ok = true;

    void fail(const std::string& words) {
        if (ok)
            error = std::string(op) + ": " + words;
        ok = false;
    }
    // Whether n more bytes are there for `what`.
    bool take(uint64_t n, const char* what) {
        if (!ok)
            return false;
        if (n > b.size() - pos) {
            fail(std::string(what) + " needs " + std::to_string(n) + " bytes at " + std::to_string(pos) +
                 ", " + std::to_string(b.size() - pos) + " remain");
            return false;
        }
        return true;
    }
    uint32_t raw(T t, const char* what) {
        uint32_t v = 0;
        if (take(l_width(t), what)) {
            kav_get_be(b, pos, l_width(t), &v);
            pos += l_width(t);
        }
        return v;
    }
    void add(const char* name, std::string json) {
        if (ok)
            out.push_back({name, std::move(json)});
    }
    uint32_t value(const char* name, T t) {
        const uint32_t v = raw(t, name);
        add(name, l_json(v, t));
        return v;
    }
    uint32_t u8(const char* name) { return value(name, T::U8); }
    uint32_t u16(const char* name) { return value(name, T::U16); }
    uint32_t u32(const char* name) { return value(name, T::U32); }
    void i16(const char* name) { value(name, T::I16); }
    void i32(const char* name) { value(name, T::I32); }
    void f32(const char* name) { value(name, T::F32); }
    // Values of one type under their names.
    void all(T t, std::initializer_list<const char*> names) {
        for (const char* n : names)
            value(n, t);
    }
    // count values as a list, in groups of `group` (points as [x, y]).
    void list(const char* name, uint64_t count, T t, size_t group = 1) {
        if (!take(count * l_width(t), name))
            return;
        std::string s = "[";
        for (uint64_t i = 0; i < count; ++i) {
            if (i != 0)
                s += ", ";
            if (group > 1 && i % group == 0)
                s += "[";
            s += l_json(raw(t, name), t);
            if (group > 1 && i % group == group - 1)
                s += "]";
        }
        add(name, s + "]");
    }
    // Six values m11 m12 m21 m22 dx dy as the object "matrix".
    void matrix(T t) {
        static const char* const names[] = {"m11", "m12", "m21", "m22", "dx", "dy"};
        if (!take(6 * l_width(t), "matrix"))
            return;
        std::string s = "{";
        for (int i = 0; i < 6; ++i)
            s += std::string(i ? ", \"" : "\"") + names[i] + "\": " + l_json(raw(t, "matrix"), t);
        add("matrix", s + "}");
    }
    // A data part of n bytes, stepped over; its length is a field of its own already.
    void skip(uint64_t n, const char* what) {
        if (!take(n, what))
            return;
        if (parts != nullptr)
            parts->push_back({what, pos, n});
        pos += size_t(n);
    }
    void text(const char* name, uint64_t n) {
        if (!take(n, name))
            return;
        add(name, json_bytes(b.subspan(pos, size_t(n))));
        skip(n, name);
    }
    // The colour value after a colour kind: kinds 1 and 2 four bytes, 3 one byte, any
    // other three; the float forms give as many floats, save kind 2, which is one.
    void colour(uint32_t kind, bool floats) {
        const uint64_t n = kind == 1 ? 4 : kind == 2 ? (floats ? 1 : 4) : kind == 3 ? 1 : 3;
        list("colour", n, floats ? T::F32 : T::U8);
    }
    // count glyph blocks, each sized by the kind and size in its first big-endian u32.
    void glyphs(uint64_t count) {
        std::string s = "[";
        uint64_t total = 0;
        for (uint64_t i = 0; i < count && ok; ++i) {
            const size_t at = pos;
            const uint32_t head = raw(T::U32, "glyph block");
            pos = at;
            const bool bitmap = (head & TVK_GLYPH_BITMAP) != 0,
                       compressed = bitmap && (head & kCompressed) != 0;
            const uint32_t size = head & (bitmap ? TVK_GLYPH_BITMAP_SIZE : TVK_GLYPH_OUTLINE_SIZE);
            if (!ok)
                break;
            if (size < 8 || size % 4 != 0) {
                fail("glyph block at " + std::to_string(at) + " gives a size of " + std::to_string(size));
                break;
            }
            skip(size, "glyph block");
            s += std::string(i ? ", " : "") + "{\"kind\": \"" +
                 (compressed ? "compressed bitmap"
                  : bitmap   ? "bitmap"
                             : "outline") +
                 "\", \"size\": " + std::to_string(size) + "}";
            total += size;
        }
        add("glyphs", s + "]");
        add("glyph_bytes", std::to_string(total));
    }
    static constexpr uint32_t kCompressed = 0x02000000u; // bit 25: the bits after the head are MMR

    // ---- records of their own shape -----------------------------------------------------

    // A position x, y.
    void xy(T t) { all(t, {"x", "y"}); }
    // AB, Ab, CG, Cg: a rectangle.
    void box(T t) { all(t, {"left", "top", "right", "bottom"}); }
    // AH, Ah: a style; style 6 adds the dash start and the dash lengths.
    void line_style(T t) {
        if (u8("style") != 6)
            return;
        value("start", t);
        list("elements", u8("count"), t);
    }
    // AO, Ao: a one-bit pattern of h rows of (w + 7) / 8 bytes.
    void mask_pattern(T t) {
        xy(t);
        u8("target");
        colour(u8("colour_kind"), t == T::F32);
        u8("bits_per_pixel");
        const uint64_t w = u16("w"), h = u16("h");
        add("pattern_bytes", std::to_string((w + 7) / 8 * h));
        skip((w + 7) / 8 * h, "pattern");
    }
    // AP, Ap: a colour pattern with its byte count.
    void raster_pattern(T t) {
        xy(t);
        all(T::U8, {"target", "colour_kind", "bits_per_component"});
        all(T::I16, {"w", "h"});
        u8("planes");
        skip(u32("pattern_bytes"), "pattern");
    }
    // AN, An, AO, Ao share their start.
    void hatch_pattern(T t) {
        xy(t);
        u8("target");
        colour(u8("colour_kind"), t == T::F32);
        u8("style");
    }
    // CQ, Cq: the position, the matrix and the size, then the mask's and the data's
    // parts, then the mask bytes and the data bytes.
    void image(T t) {
        xy(t);
        matrix(t);
        all(T::I16, {"w", "h"});
        uint64_t mask = 0, data = 0;
        if (u8("mask_present") == 2) {
            u8("mask_zero");
            mask = u32("mask_bytes");
        }
        if (u8("image_present") == 2) {
            const uint32_t kind = u8("colour_kind");
            if (kind >= 8 && kind <= 11) {
                u8("palette_bits");
                i16("palette_id");
                skip(u16("palette_bytes"), "palette");
            }
            all(T::U8, {"planes", "bits_per_sample", "pixel_planes"});
            data = u32("image_bytes");
        }
        skip(mask, "mask");
        skip(data, "image data");
    }
    // DC, Dc: code_bytes / 2 character codes (an odd last byte is not written).
    void codes(uint64_t codeBytes) { list("codes", codeBytes / 2, T::U16); }
    // DD, Dd: offsets of the later characters, then the codes; a Dd with `along` 2 (the
    // send sheet) carries code_bytes bytes of text instead.
    void string_b(T t) {
        xy(t);
        const uint32_t along = u8("along");
        list("offsets", u16("offset_count"), t);
        const uint32_t codeBytes = u16("code_bytes");
        if (t == T::F32 && along == 2)
            text("text", codeBytes);
        else
            codes(codeBytes);
    }
    // DE, De: one glyph with one advance, or two in run mode 3.
    void one_glyph(T t) {
        xy(t);
        list("advance", u8("run_mode") == 3 ? 2 : 1, t);
        i16("glyph_count");
        glyphs(1);
    }
    // DF, Df: offsets of the later glyphs (pairs in run mode 3), then one block per glyph.
    void glyph_run(T t) {
        xy(t);
        u8("one");
        const uint32_t mode = u8("run_mode"), count = u16("offset_count");
        if (ok && (mode < 1 || mode > 3))
            return fail("run mode " + std::to_string(mode) + " is none of 1, 2 and 3");
        list("offsets", count, t, mode == 3 ? 2 : 1);
        glyphs(mode == 3 ? count / 2 + 1 : count + 1);
    }
    // Eg: the form name, its matrix, and the option byte with what it brings.
    void form_overlay() {
        text("name", u16("nameLength"));
        matrix(T::F32);
        if (u8("option") == 2 && u8("kind") == 0x51)
            all(T::I32, {"value1", "value2"});
    }
    // Whether what starts at `at` can follow a record: another record, a command block of
    // a page store, or the end.
    bool follows(size_t at) const {
        return at == b.size() || (at + 1 < b.size() && is_opcode(b[at], b[at + 1])) ||
               (content == Content::PageStore && is_block_start(b, at));
    }
    // Ec: the three codes of the page start, then the paper width and length in mm, which
    // are left out when both are 0. They are taken as present when both are 0 or 1 to
    // 5000 (not both 0) and either a record follows them or none follows the codes.
    void page_init() {
        all(T::U8, {"colorArgument", "trayArgument", "paperArgument"});
        if (!ok || b.size() - pos < 8)
            return;
        uint32_t w = 0, l = 0;
        kav_get_u32be(b, pos, &w);
        kav_get_u32be(b, pos + 4, &l);
        const auto size = [](float v) { return v == 0 || (v >= 1 && v <= 5000); };
        if (size(l_float(w)) && size(l_float(l)) && (w | l) != 0 && (follows(pos + 8) || !follows(pos)))
            all(T::F32, {"paperWidth", "paperLength"});
    }
};

using Decode = void (*)(Operands&);

struct Opcode {
    char name[3];
    Decode decode;
};

// Every record of the language, with its operands in the writer's order.
constexpr Opcode kOpcodes[] = {
    {"FF", [](Operands& r) { r.u8("flags"); }},
    {"AI", [](Operands& r) { r.u8("thin_line"); }},
    {"AE", [](Operands& r) { r.u8("cap"); }},
    {"AF", [](Operands& r) { r.u8("join"); }},
    {"AG", [](Operands& r) { r.u8("miter"); }},
    {"AJ", [](Operands& r) { r.u8("fill_rule"); }},
    {"AK", [](Operands& r) { r.u8("draw_mode"); }},
    {"FE", [](Operands& r) { r.u8("value"); }},
    {"FI", [](Operands& r) { r.u8("across"); }},
    {"AB", [](Operands& r) { r.box(T::I16); }},
    {"CG", [](Operands& r) { r.box(T::I16); }},
    {"Ab", [](Operands& r) { r.box(T::F32); }},
    {"Cg", [](Operands& r) { r.box(T::F32); }},
    {"AC", [](Operands&) {}},
    {"AR", [](Operands&) {}},
    {"BA", [](Operands&) {}},
    {"BC", [](Operands&) {}},
    {"BD", [](Operands&) {}},
    {"FB", [](Operands&) {}},
    {"ED", [](Operands&) {}},
    {"FC", [](Operands&) {}},
    {"EF", [](Operands&) {}},
    {"EB", [](Operands&) {}},
    {"AD", [](Operands& r) { r.i16("width"); }},
    {"DA", [](Operands& r) { r.i16("font"); }},
    {"Ad", [](Operands& r) { r.f32("width"); }},
    {"Ag", [](Operands& r) { r.f32("miter"); }},
    {"AH", [](Operands& r) { r.line_style(T::I16); }},
    {"Ah", [](Operands& r) { r.line_style(T::F32); }},
    {"AL",
     [](Operands& r) {
         r.u8("code_kind");
         r.u32("code");
     }},
    {"AM",
     [](Operands& r) {
         r.u8("target");
         r.colour(r.u8("colour_kind"), false);
     }},
    {"AN", [](Operands& r) { r.hatch_pattern(T::I16); }},
    {"An", [](Operands& r) { r.hatch_pattern(T::F32); }},
    {"AO", [](Operands& r) { r.mask_pattern(T::I16); }},
    {"Ao", [](Operands& r) { r.mask_pattern(T::F32); }},
    {"AP", [](Operands& r) { r.raster_pattern(T::I16); }},
    {"Ap", [](Operands& r) { r.raster_pattern(T::F32); }},
    {"AQ",
     [](Operands& r) {
         r.all(T::U8, {"target", "mode"});
         r.colour(r.u8("colour_kind"), false);
     }},
    {"Aa", [](Operands& r) { r.matrix(T::F32); }},
    {"AA", [](Operands& r) { r.matrix(T::I16); }},
    {"AV",
     [](Operands& r) {
         r.all(T::U8, {"colour_kind", "bits_per_component"});
         r.i16("palette_id");
         r.skip(r.u16("palette_bytes"), "palette");
     }},
    {"BB", [](Operands& r) { r.xy(T::I16); }},
    {"BV", [](Operands& r) { r.xy(T::I16); }},
    {"DN",
     [](Operands& r) {
         r.all(T::I16, {"first", "second"});
     }},
    {"Bb", [](Operands& r) { r.xy(T::F32); }},
    {"Bv", [](Operands& r) { r.xy(T::F32); }},
    {"B0",
     [](Operands& r) {
         // count (dx, dy) pairs in the variable-length code: 0sMMMMMM, or 1sMMMMMM
         // followed by up to two more bytes of seven bits, the last with its high bit clear.
         const uint32_t count = r.u16("count");
         std::string s = "[";
         for (uint64_t i = 0; i < 2 * uint64_t(count) && r.ok; ++i) {
             uint32_t b = r.raw(T::U8, "delta");
             const bool negative = (b & 0x40) != 0;
             int64_t m = b & 0x3F;
             for (int k = 1; (b & 0x80) != 0 && r.ok; ++k) {
                 if (k == 3)
                     return r.fail("delta code at " + std::to_string(r.pos - 3) + " runs past 3 bytes");
                 b = r.raw(T::U8, "delta");
                 m = (m << 7) | (b & 0x7F);
             }
             s += (i % 2 ? ", " : i ? ", [" : "[") + std::to_string(negative ? -m : m) + (i % 2 ? "]" : "");
         }
         r.add("deltas", s + "]");
     }},
    {"BP", [](Operands& r) { r.list("points", 2 * uint64_t(r.u16("count")), T::I16, 2); }},
    {"Bp", [](Operands& r) { r.list("points", 2 * uint64_t(r.u16("count")), T::F32, 2); }},
    {"BU", [](Operands& r) { r.list("points", 6 * uint64_t(r.u16("segments")), T::I16, 2); }},
    {"Bu", [](Operands& r) { r.list("points", 6 * uint64_t(r.u16("segments")), T::F32, 2); }},
    {"CC",
     [](Operands& r) {
         r.all(T::I16, {"cx", "cy", "rx", "ry", "start_angle", "end_angle"});
     }},
    {"Cc",
     [](Operands& r) {
         r.all(T::F32, {"cx", "cy", "rx", "ry", "start_angle", "end_angle"});
     }},
    {"DB", [](Operands& r) { r.matrix(T::I16); }},
    {"Db", [](Operands& r) { r.matrix(T::F32); }},
    {"CP",
     [](Operands& r) {
         r.all(T::I16, {"x", "y", "w", "h"});
         r.u8("invert");
         r.matrix(T::I16);
         r.skip(r.u32("mask_bytes"), "mask");
     }},
    {"Cp",
     [](Operands& r) {
         r.xy(T::F32);
         r.all(T::I16, {"w", "h"});
         r.u8("invert");
         r.matrix(T::F32);
         r.skip(r.u32("mask_bytes"), "mask");
     }},
    {"CQ", [](Operands& r) { r.image(T::I16); }},
    {"Cq", [](Operands& r) { r.image(T::F32); }},
    {"DC",
     [](Operands& r) {
         r.xy(T::I16);
         r.u8("spacing");
         r.i16("advance");
         r.codes(r.u16("code_bytes"));
     }},
    {"Dc",
     [](Operands& r) {
         r.xy(T::F32);
         r.u8("spacing");
         r.f32("advance");
         r.codes(r.u16("code_bytes"));
     }},
    {"DD", [](Operands& r) { r.string_b(T::I16); }},
    {"Dd", [](Operands& r) { r.string_b(T::F32); }},
    {"DE", [](Operands& r) { r.one_glyph(T::I16); }},
    {"De", [](Operands& r) { r.one_glyph(T::F32); }},
    {"DF", [](Operands& r) { r.glyph_run(T::I16); }},
    {"Df", [](Operands& r) { r.glyph_run(T::F32); }},
    {"DL",
     [](Operands& r) {
         r.i16("granule");
         r.glyphs(1);
     }},
    {"DH",
     [](Operands& r) {
         r.u32("address");
         r.glyphs(1);
     }},
    {"DM",
     [](Operands& r) {
         r.all(T::I16, {"x", "y", "granule"});
     }},
    {"Dm",
     [](Operands& r) {
         r.xy(T::F32);
         r.i16("granule");
     }},
    {"DI",
     [](Operands& r) {
         r.xy(T::I16);
         r.u32("address");
     }},
    {"Di",
     [](Operands& r) {
         r.xy(T::F32);
         r.u32("address");
     }},
    {"DJ",
     [](Operands& r) {
         r.all(T::U32, {"first", "second"});
     }},
    {"EA", [](Operands& r) { r.u8("value"); }},
    {"EE", [](Operands& r) { r.text("name", r.u16("nameLength")); }},
    {"EH",
     [](Operands& r) {
         r.u16("kind");
         r.text("name", r.u16("nameLength"));
     }},
    {"Eg", [](Operands& r) { r.form_overlay(); }},
    {"EP", [](Operands& r) { r.text("text", r.u8("length")); }},
    {"FA",
     [](Operands& r) {
         r.u8("kind");
         r.i16("dpi");
     }},
    {"Fa",
     [](Operands& r) {
         r.u8("kind");
         r.f32("dpi");
     }},
    {"Ec", [](Operands& r) { r.page_init(); }},
};

const Opcode* l_find(uint8_t first, uint8_t second) {
    for (const Opcode& o : kOpcodes)
        if (uint8_t(o.name[0]) == first && uint8_t(o.name[1]) == second)
            return &o;
    return nullptr;
}

} // namespace

bool is_opcode(uint8_t first, uint8_t second) {
    return l_find(first, second) != nullptr;
}

bool is_block_start(std::span<const uint8_t> bytes, size_t at) {
    return kav_fits(bytes.size(), at, 8) && bytes[at] <= 3 && bytes[at + 1] == 0;
}

size_t decode_operands(std::span<const uint8_t> bytes, size_t at, std::string_view op, Content content,
                       Fields& fields, std::string& error, Parts* parts) {
    const Opcode* o = op.size() == 2 ? l_find(uint8_t(op[0]), uint8_t(op[1])) : nullptr;
    if (o == nullptr || at > bytes.size()) {
        error = "no record " + std::string(op);
        return 0;
    }
    Operands r{bytes, at, op, content, fields, error, parts};
    o->decode(r);
    return r.ok ? r.pos : 0;
}

} // namespace kavkelpo
