// Decoding of the drawing records (classes A to D and FF) for the stream reader: the
// fixed part field by field from its layout, then the variable part, with every count
// and offset checked against the payload.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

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
    Points,     // BP/Bp: count points; BU/Bu: segments x 3 points
    Deltas,     // B0: delta_bytes of count pairs
    ImageMask,  // CP/Cp: mask_bytes
    Image,      // CQ/Cq: mask, palette, image
    CodesA,     // DC/Dc
    CodesB,     // DD/Dd
    OneGlyph,   // DE/De
    GlyphRun,   // DF/Df
    CacheGlyph, // DH/DL
    Raw,        // BV, Bv, EG, Fa: read by the parser, with no layout of their own
};

// How a record's decoding goes on after its fixed part; its layout (from
// include/drawing_records.h) names its fields and its variable parts.
struct RecordLayout {
    // Opcode and tail come from kTails, or are set by l_find when that table has no entry; the
    // members below are filled from the record's TvkLayout.
    uint16_t opcode;
    Tail tail;
    // Points into the layout tables and is not owned. It stays null, with fields at 0, for an
    // opcode that kTails alone knows, and l_headSize then gives 0.
    const TvkField* head = nullptr;
    size_t fields = 0;
    const TvkPart* parts = nullptr;
    // The index given to part() has to be below this; part() does not test it. The cases of
    // Decoder::tail use fixed indices, so a tail may be assigned only to a record whose layout has
    // the parts that its case reads.
    size_t partCount = 0;

    // The variable part i of the layout.
    const TvkPart& part(size_t i) const { return parts[i]; }
};

// The two forms of a drawing operation can share a tail because the width and type of their values
// come from their layouts, not from here. A drawing record without an entry is treated as
// Tail::None, so one that has a variable part needs a row here, or its payload is refused as too
// long.
constexpr RecordLayout kTails[] = {
    {TVKOP_CLIP, Tail::None},
    {TVKOP_LINESTYLE, Tail::Dashes},
    {TVKOP_LINESTYLEF, Tail::Dashes},
    {TVKOP_MASKPATTERN, Tail::MaskRows},
    {TVKOP_MASKPATTERNF, Tail::MaskRows},
    {TVKOP_RASTERPATTERN, Tail::Pixels},
    {TVKOP_RASTERPATTERNF, Tail::Pixels},
    {TVKOP_NEWPATH, Tail::None},
    {TVKOP_CLOSEPATH, Tail::None},
    {TVKOP_DRAWPATH, Tail::None},
    {TVKOP_LINETO, Tail::Points},
    {TVKOP_LINETOF, Tail::Points},
    {TVKOP_LINETOV, Tail::Deltas},
    {TVKOP_CURVETO, Tail::Points},
    {TVKOP_CURVETOF, Tail::Points},
    {TVKOP_BOX, Tail::Raw},
    {TVKOP_BOXF, Tail::Raw},
    {TVKOP_DRAWIMAGEMASK, Tail::ImageMask},
    {TVKOP_DRAWIMAGEMASKF, Tail::ImageMask},
    {TVKOP_DRAWIMAGE, Tail::Image},
    {TVKOP_DRAWIMAGEF, Tail::Image},
    {TVKOP_DRAWSTRINGA, Tail::CodesA},
    {TVKOP_DRAWSTRINGAF, Tail::CodesA},
    {TVKOP_DRAWSTRINGB, Tail::CodesB},
    {TVKOP_DRAWSTRINGBF, Tail::CodesB},
    {TVKOP_DRAWDATAA, Tail::OneGlyph},
    {TVKOP_DRAWDATAAF, Tail::OneGlyph},
    {TVKOP_DRAWDATAB, Tail::GlyphRun},
    {TVKOP_DRAWDATABF, Tail::GlyphRun},
    {TVKOP_DOWNLOADFONT, Tail::CacheGlyph},
    {TVKOP_DOWNLOADFONTB, Tail::CacheGlyph},
    {TVKOP_PAPERSIZE_LETTER, Tail::Raw},
    {TVKOP_PATTERNRESF, Tail::Raw},
};

// Made once: per opcode its drawing record (the first of the list) and its entry of
// kTails (the last), each + 1 (0: none), so that a record costs a look-up instead of two
// searches; and per drawing record whose payload is its fixed part alone (tail None),
// that part's size + 1 (0: the record has a variable part).
struct LayoutIndex {
    // The number of rows in the drawing record table, counted with duplicates of an opcode.
    static constexpr size_t kRecords = sizeof kTvkDrawingRecords / sizeof(TvkRecord);
    // Indices are stored plus one in a single byte with 0 kept for "none", so both tables have to
    // stay below 255 rows.
    static_assert(kRecords < 0xFF && std::size(kTails) < 0xFF);
    // One slot for each value of a uint16_t, so an opcode can be used as the index without a range
    // check.
    uint8_t record[0x10000] = {};
    uint8_t tail[0x10000] = {};
    // Indexed by the value in record[], not by the opcode. Slot 0 therefore stands for opcodes
    // without a drawing record and stays 0, which lets drawing_record_fields_size look up twice
    // without a branch between.
    uint32_t fixedOnly[kRecords + 1] = {};
    LayoutIndex();
};

const LayoutIndex& l_index();

// The decoding of a record: a drawing record of include/drawing_records.h (its tail
// None unless kTails names another), or one of kTails alone. False for any other opcode.
bool l_find(uint16_t opcode, RecordLayout* out) {
    // The two sources are independent: the tail comes from kTails, the fields and parts from the
    // drawing record, and either is enough for the opcode to count as found.
    const unsigned tail = l_index().tail[opcode];
    const TvkLayout* layout = drawing_layout(opcode);
    *out = {opcode, Tail::None};
    bool found = false;
    if (tail != 0) {
        *out = kTails[tail - 1];
        found = true;
    }
    // Has to come after the copy from kTails, which overwrites the whole struct, including the
    // pointers set here.
    if (layout != nullptr) {
        out->head = layout->fields;
        out->fields = layout->fieldCount;
        out->parts = layout->parts;
        out->partCount = layout->partCount();
        found = true;
    }
    return found;
}

// The size of the fixed part of the layout: the end of its last field.
size_t l_headSize(const RecordLayout& layout) {
    // Relies on the last field in the list also being the one that ends furthest into the payload:
    // a two-byte field at offset 12 as the last gives a head of 14 bytes. Without fields the index
    // fields - 1 would wrap, hence the test for 0.
    return layout.fields == 0
               ? 0
               : layout.head[layout.fields - 1].offset + tvk_type_width(layout.head[layout.fields - 1].type);
}

// Fills the opcode tables first, since the last loop reads them to decide which records consist of
// a fixed part alone.
LayoutIndex::LayoutIndex() {
    // Runs backwards so that, for an opcode listed more than once, the first row is written last
    // and wins.
    for (size_t i = kRecords; i-- > 0;)
        record[kTvkDrawingRecords[i].opcode] = uint8_t(i + 1);
    // Runs forwards, so here the last row for an opcode wins.
    for (size_t i = 0; i < std::size(kTails); ++i)
        tail[kTails[i].opcode] = uint8_t(i + 1);
    for (size_t i = 0; i < kRecords; ++i) {
        const uint16_t opcode = kTvkDrawingRecords[i].opcode;
        // A later duplicate of an opcode is not the row that record[] names, so its slot in
        // fixedOnly would not be looked up.
        if (record[opcode] != i + 1)
            continue;
        // Asks the same question that l_find answers: no entry in kTails means Tail::None. Any
        // other tail, Raw included, leaves the slot at 0 and sends the record through the full
        // size check.
        if (tail[opcode] == 0 || kTails[tail[opcode] - 1].tail == Tail::None) {
            RecordLayout layout{opcode, Tail::None};
            // Taken from the table directly. Calling drawing_layout() here would enter l_index()
            // again while its static object is still being constructed, which is undefined
            // behaviour.
            layout.head = kTvkDrawingRecords[i].layout->fields;
            layout.fields = kTvkDrawingRecords[i].layout->fieldCount;
            // Plus one, so that a fixed part of 0 bytes is stored as 1 and stays distinct from
            // "has a variable part".
            fixedOnly[i + 1] = uint32_t(l_headSize(layout) + 1);
        }
    }
}

// The object is built on the first call, once even with several threads, and then shared
// read-only. It holds more than 128 KB of tables, which is why it is static and returned by
// reference.
const LayoutIndex& l_index() {
    static const LayoutIndex index;
    return index;
}

// A field's value as JSON: floats as the shortest text that reads back, integers as
// they are.
std::string l_number(double v, TvkType t) {
    // A double holds both 32-bit integers and floats exactly, so passing the value through one
    // loses nothing before it is written in its own type.
    return t == TvkType::F32 ? json_float(float(v)) : json_number(int64_t(v));
}

// The value of a field of type t at offset at; false past the end.
bool l_value(Bytes p, size_t at, TvkType t, bool bigEndian, double* v) {
    uint32_t raw = 0;
    const size_t width = tvk_type_width(t);
    // On a read past the end v is left as it was. The callers set it to 0 beforehand, so a missing
    // value counts as 0 where they do not look at the result.
    if (!(bigEndian ? kav_get_be(p, at, width, &raw) : kav_get_le(p, at, width, &raw)))
        return false;
    // The raw bits are unsigned at first. An I16 of 0xFFFE goes through uint16_t to int16_t and
    // becomes -2 instead of 65534; the remaining types are taken as unsigned numbers.
    switch (t) {
        case TvkType::I16:
            *v = int16_t(uint16_t(raw));
            break;
        case TvkType::F32: {
            float f;
            // Takes over the bit pattern rather than converting the number: 0x3F800000 becomes
            // 1.0.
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
        // An element past the end would be shown as 0, so callers compare the size with the
        // payload before they ask for a list.
        double v = 0;
        l_value(p, at + i * tvk_type_width(t), t, false, &v);
        // With group 2 the values 1, 2, 3, 4 become [[1,2],[3,4]], with group 1 they become
        // [1,2,3,4]. The count has to be a multiple of the group, or the last inner bracket stays
        // open.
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

// Works on one record: run() reads the fixed part, then either tail() decodes the variable parts
// or size() only adds up their lengths. Both find counts and offsets by the field names that the
// layout's parts give.
struct Decoder {
    uint16_t opcode;
    Bytes p;
    // Fields are appended while decoding goes on, so they may be incomplete when the result is
    // Malformed.
    Fields& out;
    std::string& error;
    // Chooses between tail() and size() in run(). The size path makes no fields and does not look
    // into glyph blocks or delta codes.
    bool describe = true; // false: the sizes only, no field is made
    // Set: a payload longer than its fields is taken, and the size they give is kept here.
    uint64_t* fieldsSize = nullptr;

    // The text is a printf format that may use up to two %llu, in the order a, b; arguments it
    // does not use are ignored. It is cut at 199 characters. Returning Malformed lets a check end
    // with "return fail(...)".
    Describe fail(const char* what, uint64_t a = 0, uint64_t b = 0) {
        char t[200];
        std::snprintf(t, sizeof t, what, (unsigned long long)a, (unsigned long long)b);
        error = opcode_name(opcode) + ": " + t;
        return Describe::Malformed;
    }
    void add(const char* name, std::string json) { out.push_back({name, std::move(json)}); }
    // The value of a head field by name (0 when the layout has no such field).
    double field(const RecordLayout& layout, std::string_view name) {
        // A linear search over the fixed part, repeated for each name asked for; if a name
        // occurred twice, the first would count.
        for (size_t i = 0; i < layout.fields; ++i)
            if (name == layout.head[i].name) {
                double v = 0;
                l_value(p, layout.head[i].offset, layout.head[i].type, false, &v);
                return v;
            }
        return 0;
    }
    // For counts, sizes and offsets, which are not negative: converting a negative double to
    // uint64_t is undefined.
    uint64_t u(const RecordLayout& layout, std::string_view name) { return uint64_t(field(layout, name)); }
    // The payload must end exactly where its fields say.
    Describe expectSize(uint64_t size) {
        // Only a longer or equal payload is taken this way. With fields that give 20 bytes, a
        // payload of 24 yields 20 and Done here but Malformed when fieldsSize is null; a payload
        // of 16 fails in both cases.
        if (fieldsSize != nullptr && p.size() >= size) {
            *fieldsSize = size;
            return Describe::Done;
        }
        if (p.size() != size)
            return fail("payload of %llu bytes, its fields give %llu", p.size(), size);
        return Describe::Done;
    }
    // Compares an offset stored in the record with the place where decoding has arrived, so parts
    // have to follow each other without gaps. It writes its own message because fail() takes
    // numbers only, and the field's name belongs in the text.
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

    // Glyph blocks from at to the end of the payload, count of them (0: as many as fit),
    // shown under name.
    Describe glyphs(const char* name, size_t at, uint64_t bytes, uint64_t count) {
        // The start is tested first, since p.size() - at would wrap beyond the end. The byte count
        // has to cover the rest of the payload exactly, so callers need no expectSize() for the
        // glyph data.
        if (at > p.size() || bytes != p.size() - at)
            return fail("glyph data of %llu bytes where %llu remain", bytes,
                        at > p.size() ? 0 : p.size() - at);
        std::string list = "[";
        uint64_t n = 0;
        // Blocks lie back to back, each giving its own size in its first four bytes; pos moves on
        // by that size at the end of the loop.
        for (size_t pos = at; pos < p.size(); ++n) {
            uint32_t kind = 0;
            // Glyph blocks are big-endian inside, while the record's own fields are read as
            // little-endian.
            kav_get_u32be(p, pos, &kind);
            const bool bitmap = (kind & TVK_GLYPH_BITMAP) != 0;
            // The same word holds flags and size, and the bitmap flag decides which mask separates
            // the size.
            const uint64_t size = kind & (bitmap ? TVK_GLYPH_BITMAP_SIZE : TVK_GLYPH_OUTLINE_SIZE);
            // The lower bound also guarantees that the loop advances; a size of 0 would repeat the
            // same block forever. With fewer than 8 bytes left a block is refused in any case,
            // being either below 8 or larger than the rest.
            if (size < 8 || size % 4 != 0 || size > p.size() - pos)
                return fail("glyph block at %llu gives a size of %llu", pos, size);
            const Bytes block = p.subspan(pos, size_t(size));
            std::string s;
            if (bitmap) {
                // The head's fields from origin_x to row_bytes, then the rows.
                constexpr const TvkLayout& g = kTvkBitmapGlyph;
                // Worked out at compile time from the field names, so the loops below follow the
                // layout and not written-out offsets.
                constexpr size_t kFirst = tvk_index(g, "origin_x"), kLast = tvk_index(g, "row_bytes");
                constexpr uint32_t kHead = tvk_layout_size(g);
                // Indexed by the field's position in the layout, not from kFirst, so kLast has to
                // stay below 8.
                double v[8] = {};
                for (size_t i = kFirst; i <= kLast; ++i)
                    l_value(block, g.fields[i].offset, g.fields[i].type, true, &v[i]);
                // Row bytes times height, multiplied in 64 bits.
                const uint64_t rows = uint64_t(v[tvk_index(g, "row_bytes")]) * uint64_t(v[tvk_index(g, "h")]);
                // The head is tested first, because size - kHead would wrap for a block shorter
                // than its head. Rows may take less than the block, and the bytes behind them are
                // not shown.
                if (size < kHead || rows > size - kHead)
                    return fail("bitmap glyph block of %llu bytes holds rows of %llu bytes", size, rows);
                s = "{\"kind\":\"bitmap\",\"size\":" + std::to_string(size);
                for (size_t i = kFirst; i <= kLast; ++i)
                    s += std::string(",\"") + g.fields[i].name + "\":" + l_number(v[i], g.fields[i].type);
                s += ",\"rows\":" + json_hex(block.subspan(kHead, size_t(rows))) + "}";
            } else {
                constexpr const TvkLayout& g = kTvkOutlineGlyph;
                constexpr TvkField kPoints = tvk_field(g, "points"), kTypes = tvk_field(g, "types");
                constexpr uint32_t kHead = tvk_layout_size(g);
                const bool isFloat = (kind & TVK_GLYPH_OUTLINE_FLOAT) != 0;
                uint16_t points = 0, types = 0;
                kav_get_u16be(block, kPoints.offset, &points);
                kav_get_u16be(block, kTypes.offset, &types);
                // Bytes per point: two floats take 8, two 16-bit integers take 4. Half of it is
                // the distance from x to y.
                const uint64_t c = isFloat ? 8 : 4;
                // The types are 4-bit codes packed two to a byte and rounded up, so 5 types take 3
                // bytes. With 3 integer points the block needs its head + 12 + 3 bytes; a longer
                // block is accepted. The reads below depend on this check.
                if (kHead + points * c + (types + 1u) / 2 > size)
                    return fail("outline glyph block of %llu bytes is too short for its %llu points", size,
                                points);
                std::string pts = "[";
                for (size_t i = 0; i < points; ++i) {
                    double x = 0, y = 0;
                    const TvkType t = isFloat ? TvkType::F32 : TvkType::I16;
                    l_value(block, kHead + i * c, t, true, &x);
                    l_value(block, kHead + i * c + c / 2, t, true, &y);
                    pts += (i ? ",[" : "[") + l_number(x, t) + "," + l_number(y, t) + "]";
                }
                std::string codes = "[";
                for (size_t i = 0; i < types; ++i) {
                    // The codes start behind the last point, and the upper half of a byte comes
                    // first: 0x12 gives 1, then 2.
                    const uint8_t b = block[kHead + points * c + i / 2];
                    codes += (i ? "," : "") + std::to_string(i % 2 ? b & 0xF : b >> 4);
                }
                // The strings pts and codes are still open lists; their closing brackets are added
                // here.
                s = "{\"kind\":\"outline\",\"size\":" + std::to_string(size) +
                    ",\"float\":" + (isFloat ? "true" : "false") +
                    ",\"gray\":" + ((kind & TVK_GLYPH_OUTLINE_GRAY) ? "true" : "false") +
                    ",\"bold\":" + std::to_string((kind & TVK_GLYPH_OUTLINE_BOLD) >> 27) + ",\"" +
                    kPoints.name + "\":" + pts + "],\"" + kTypes.name + "\":" + codes + "]}";
            }
            list += (n ? "," : "") + s;
            pos += size_t(size);
        }
        // Both glyph record kinds and the cache records know how many blocks to expect, and a
        // surplus or missing block is refused even when the byte count fits.
        if (count != 0 && n != count)
            return fail("%llu glyph blocks where the record counts %llu", n, count);
        add(name, list + "]");
        return Describe::Done;
    }

    // Called by run() when the fields of the fixed part are already in out. Most cases check the
    // stored offset, then the total size, and only then cut out the bytes, because subspan needs a
    // start within the payload. The chained conditions stop at the first failure, which r then
    // carries back.
    Describe tail(const RecordLayout& layout, size_t head) {
        Describe r;
        switch (layout.tail) {
            case Tail::None:
                return expectSize(head);
            case Tail::Raw:
                // Shows the whole payload from byte 0, not just what follows the fixed part.
                add("bytes", json_hex(p));
                return Describe::Done;
            case Tail::Dashes: {
                const TvkPart& dashes = layout.part(0);
                // The part names a field and the value it must have for the elements to be
                // present. Otherwise the record ends with its fixed part, and its offset field is
                // not compared with anything.
                if (u(layout, dashes.when) != dashes.whenValue)
                    return expectSize(head);
                const uint64_t n = u(layout, dashes.count);
                if ((r = expectOffset(layout, dashes.offset, head)) != Describe::Done ||
                    (r = expectSize(head + n * dashes.unit)) != Describe::Done)
                    return r;
                add(dashes.name, l_list(p, head, n, dashes.element));
                return Describe::Done;
            }
            case Tail::MaskRows: {
                const TvkPart& rows = layout.part(0);
                // One bit per pixel with rows rounded up to whole bytes: w of 10 gives 2 bytes per
                // row, and 5 rows give 10 bytes. The part's count field holds the number of rows
                // here, unlike in the ImageMask case, where it holds bytes.
                const uint64_t bytes = (u(layout, "w") + 7) / 8 * u(layout, rows.count);
                if ((r = expectOffset(layout, rows.offset, head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                add(rows.name, json_hex(p.subspan(head)));
                return Describe::Done;
            }
            case Tail::Pixels: {
                const TvkPart& pixels = layout.part(0);
                const uint64_t bytes = u(layout, pixels.count) * pixels.unit;
                // Two statements of the same length, the record's count and three bytes per pixel,
                // have to agree: 4 x 2 pixels need 24 bytes.
                if (bytes != 3 * u(layout, "w") * u(layout, "h"))
                    return fail((std::string(pixels.count) + " %llu for w x h of %llu pixels").c_str(), bytes,
                                u(layout, "w") * u(layout, "h"));
                if ((r = expectOffset(layout, pixels.offset, head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                add(pixels.name, json_hex(p.subspan(head)));
                return Describe::Done;
            }
            case Tail::Points: {
                // Pairs of values: count points, or count curve segments of three points.
                const TvkPart& points = layout.part(0);
                const uint64_t n = u(layout, points.count);
                if ((r = expectOffset(layout, points.offset, head)) != Describe::Done ||
                    (r = expectSize(head + n * points.unit)) != Describe::Done)
                    return r;
                // The list wants single values, not points or segments. If a segment's unit is 12
                // bytes with two-byte values, 2 segments are 24 bytes, hence 12 values, shown as 6
                // pairs.
                add(points.name, l_list(p, head, size_t(n * points.unit / tvk_type_width(points.element)),
                                        points.element, 2));
                return Describe::Done;
            }
            case Tail::Deltas: {
                const TvkPart& deltas = layout.part(0);
                // Two separate counts: the length of the coded deltas in bytes, and the number of
                // pairs they must yield. Since a code has a variable length, only decoding can
                // show that the two agree.
                const uint64_t bytes = u(layout, deltas.count), n = u(layout, "count");
                if ((r = expectOffset(layout, deltas.offset, head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                std::string list = "[";
                size_t pos = head;
                // Two codes per pair, so even i opens a pair and odd i closes it.
                for (uint64_t i = 0; i < 2 * n; ++i) {
                    // Any length of the code is read, up to three bytes.
                    if (pos >= p.size())
                        return fail("delta %llu of %llu lies past the delta bytes", i / 2 + 1, n);
                    uint8_t b = p[pos++];
                    // In the first byte 0x80 means that another byte follows, 0x40 is the sign and
                    // six bits are value. Later bytes add seven bits each, the most significant
                    // first. So 0x45 is -5, and 0xC1 0x05 gives (1 << 7) | 5 = 133 with the sign
                    // set, -133.
                    const bool negative = (b & 0x40) != 0;
                    int64_t m = b & 0x3F;
                    for (int k = 1; (b & 0x80) != 0; ++k) {
                        // With k at 3, three bytes have been read and the last still announces
                        // another. Three bytes carry 6 + 7 + 7 = 20 bits, so the magnitude stays
                        // at or below 1048575.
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
                // The pairs have to use up the delta bytes completely, as a remainder means that
                // count and bytes disagree.
                if (pos != p.size())
                    return fail("%llu delta bytes left over after %llu pairs", p.size() - pos, n);
                add(deltas.name, list + "]");
                return Describe::Done;
            }
            case Tail::ImageMask: {
                const TvkPart& rows = layout.part(0);
                const uint64_t bytes = u(layout, rows.count);
                // The stored byte count is compared with the one that w and h give before it is
                // used for the size.
                if (bytes != (u(layout, "w") + 7) / 8 * u(layout, "h"))
                    return fail((std::string(rows.count) + " %llu for rows of w %llu").c_str(), bytes,
                                u(layout, "w"));
                if ((r = expectOffset(layout, rows.offset, head)) != Describe::Done ||
                    (r = expectSize(head + bytes)) != Describe::Done)
                    return r;
                add(rows.name, json_hex(p.subspan(head)));
                return Describe::Done;
            }
            case Tail::Image: {
                const TvkPart &mask = layout.part(0), &palette = layout.part(1), &image = layout.part(2);
                const uint64_t m = u(layout, mask.count), pal = u(layout, palette.count),
                               i = u(layout, image.count);
                // A missing mask must have offset 0, while palette and image must name their place
                // even when they are empty. With a head of 40, a mask of 8 and a palette of 12
                // bytes, the offsets are 40, 48 and 60.
                if ((r = expectOffset(layout, mask.offset, m != 0 ? head : 0)) != Describe::Done ||
                    (r = expectOffset(layout, palette.offset, head + m)) != Describe::Done ||
                    (r = expectOffset(layout, image.offset, head + m + pal)) != Describe::Done ||
                    (r = expectSize(head + m + pal + i)) != Describe::Done)
                    return r;
                // Three bytes per palette entry: 4 entries take 12 bytes.
                if (pal != 3 * u(layout, "palette_entries"))
                    return fail((std::string(palette.count) + " %llu for %llu entries").c_str(), pal,
                                u(layout, "palette_entries"));
                add(mask.name, json_hex(p.subspan(head, size_t(m))));
                add(palette.name, json_hex(p.subspan(head + size_t(m), size_t(pal))));
                add(image.name, json_hex(p.subspan(head + size_t(m + pal))));
                return Describe::Done;
            }
            case Tail::CodesA:
            case Tail::CodesB: {
                // In the layout of the B form the offsets are part 0 and the codes part 1; the A
                // form has the codes alone.
                const TvkPart& codes = layout.part(layout.tail == Tail::CodesB ? 1 : 0);
                const uint64_t bytes = u(layout, codes.count);
                // The count is in bytes and a character code takes two, so an odd one cannot be
                // split into codes.
                if (bytes % 2 != 0)
                    return fail((std::string("an odd ") + codes.count + " %llu").c_str(), bytes);
                size_t at = head;
                if (layout.tail == Tail::CodesB) {
                    const TvkPart& offsets = layout.part(0);
                    const uint64_t k = u(layout, offsets.count);
                    // The offsets lie between the characters: 10 bytes are 5 characters and need 4
                    // offsets. A B record with no characters fails here, since k + 1 is at least
                    // 1.
                    if (k + 1 != bytes / 2)
                        return fail("%llu offsets for %llu characters", k, bytes / 2);
                    if ((r = expectOffset(layout, offsets.offset, head)) != Describe::Done)
                        return r;
                    at += size_t(k * offsets.unit);
                    // The total size is checked further down, so this test keeps a list with a
                    // count larger than the payload from being built. In that case expectSize()
                    // then refuses the record.
                    if (at <= p.size())
                        add(offsets.name, l_list(p, head, size_t(k), offsets.element));
                }
                if ((r = expectOffset(layout, codes.offset, at)) != Describe::Done ||
                    (r = expectSize(at + bytes)) != Describe::Done)
                    return r;
                add(codes.name, l_list(p, at, size_t(bytes / tvk_type_width(codes.element)), codes.element));
                return Describe::Done;
            }
            case Tail::OneGlyph: {
                const TvkPart& glyph = layout.part(0);
                // The count field has to agree with the record's kind; glyphs() is then told to
                // find exactly one block.
                if (u(layout, "glyph_count") != 1)
                    return fail("a glyph count of %llu in a one-glyph record", u(layout, "glyph_count"));
                if ((r = expectOffset(layout, glyph.offset, head)) != Describe::Done)
                    return r;
                return glyphs(glyph.name, head, u(layout, glyph.count), 1);
            }
            case Tail::GlyphRun: {
                const TvkPart &offsets = layout.part(0), &blocks = layout.part(1);
                const uint64_t k = u(layout, offsets.count), mode = u(layout, "run_mode");
                const uint64_t pw = offsets.unit;
                // In mode 3 the offsets come as pairs, so their number has to be even.
                if (mode < 1 || mode > 3 || (mode == 3 && k % 2 != 0))
                    return fail("run mode %llu with %llu offsets", mode, k);
                if ((r = expectOffset(layout, offsets.offset, head)) != Describe::Done ||
                    (r = expectOffset(layout, blocks.offset, head + k * pw)) != Describe::Done)
                    return r;
                // The wanted size is larger than the payload here, so this call ends in the size
                // mismatch message. It has to come before l_list, which would otherwise show
                // values that are not there.
                if (head + k * pw > p.size())
                    return expectSize(head + k * pw + u(layout, blocks.count));
                // The offsets stand between the glyphs, so there is one glyph more: 3 offsets mean
                // 4 glyphs, and in mode 3 it takes 6 offsets (3 pairs) to mean 4.
                add(offsets.name, l_list(p, head, size_t(k), offsets.element, mode == 3 ? 2 : 1));
                return glyphs(blocks.name, size_t(head + k * pw), u(layout, blocks.count),
                              mode == 3 ? k / 2 + 1 : k + 1);
            }
            case Tail::CacheGlyph: {
                const TvkPart& glyph = layout.part(0);
                if ((r = expectOffset(layout, glyph.offset, head)) != Describe::Done)
                    return r;
                return glyphs(glyph.name, head, u(layout, glyph.count), 1);
            }
        }
        return Describe::Done;
    }

    // The size the record's own fields give its payload (the fixed part and the counted
    // variable parts), without the checks of what the parts hold.
    Describe size(const RecordLayout& layout, size_t head) {
        // The three cases here differ from a plain sum of the parts; the rest is added up from the
        // layout below.
        switch (layout.tail) {
            case Tail::None:
                return expectSize(head);
            case Tail::Raw:
                // Without a layout for its variable part the record has no size of its own to
                // compare, so the whole payload counts as its fields.
                if (fieldsSize != nullptr)
                    *fieldsSize = p.size();
                return Describe::Done;
            case Tail::ImageMask:
                // The mask's rows as w and h give them, whatever its byte count says.
                return expectSize(head + (u(layout, "w") + 7) / 8 * u(layout, "h"));
            default:
                break;
        }
        // Summed in 64 bits from counts in the record, before anything is compared with the
        // payload.
        uint64_t size = head;
        for (size_t i = 0; i < layout.partCount; ++i) {
            const TvkPart& part = layout.part(i);
            // A part that depends on a field, such as the elements of a dashed line, adds nothing
            // when the field has another value.
            if (part.when != nullptr && u(layout, part.when) != part.whenValue)
                continue;
            // A unit of 0 marks rows of bits, whose length depends on w: with w of 10 and a count
            // of 5 the part has 2 x 5 = 10 bytes.
            size += part.unit == 0 ? (u(layout, "w") + 7) / 8 * u(layout, part.count)
                                   : u(layout, part.count) * part.unit;
        }
        return expectSize(size);
    }

    Describe run(const RecordLayout& layout) {
        const size_t head = l_headSize(layout);
        // After this check the fields of the fixed part can be read without looking at l_value's
        // result, and p.size() is at least head.
        if (p.size() < head)
            return fail("payload of %llu bytes, the fixed part needs %llu", p.size(), head);
        if (!describe)
            return size(layout, head);
        // These fields come out first and in layout order; what tail() adds follows them.
        for (size_t i = 0; i < layout.fields; ++i) {
            double v = 0;
            l_value(p, layout.head[i].offset, layout.head[i].type, false, &v);
            add(layout.head[i].name, l_number(v, layout.head[i].type));
        }
        return tail(layout, head);
    }
};

} // namespace

// Null for an opcode without a drawing record, including one that only kTails lists. The index is
// stored plus one, hence record - 1.
const TvkLayout* drawing_layout(uint16_t opcode) {
    const unsigned record = l_index().record[opcode];
    return record == 0 ? nullptr : kTvkDrawingRecords[record - 1].layout;
}

Describe describe_drawing_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                                 std::string& error) {
    RecordLayout layout;
    if (!l_find(opcode, &layout))
        return Describe::NotMine;
    // The members left out keep their defaults, so fields are made and the payload has to match
    // its size exactly.
    Decoder d{opcode, payload, out, error};
    return d.run(layout);
}

namespace {

// Checks the record's sizes without making its fields; with fieldsSize, a payload longer
// than its fields is taken and the size they give is kept there.
Describe l_checkSizes(uint16_t opcode, std::span<const uint8_t> payload, std::string& error,
                      uint64_t* fieldsSize) {
    RecordLayout layout;
    if (!l_find(opcode, &layout))
        return Describe::NotMine;
    // Decoder needs a Fields to refer to; it stays empty because size() adds nothing.
    Fields none;
    Decoder d{opcode, payload, none, error};
    d.describe = false;
    // Null asks for an exact match, a pointer accepts a longer payload and receives the size that
    // the fields give.
    d.fieldsSize = fieldsSize;
    return d.run(layout);
}

} // namespace

// Tests lengths only. A record can pass here and still be Malformed for describe_drawing_record,
// for instance through a wrong stored offset or a broken glyph block.
Describe check_drawing_record(uint16_t opcode, std::span<const uint8_t> payload, std::string& error) {
    return l_checkSizes(opcode, payload, error, nullptr);
}

Describe drawing_record_fields_size(uint16_t opcode, std::span<const uint8_t> payload, uint64_t& size,
                                    std::string& error) {
    // A record of its fixed part alone holds its fields when its payload is as long.
    const LayoutIndex& index = l_index();
    // Answers from the tables alone when the record has no variable part: an entry of 21 means 20
    // bytes, so a payload of 24 gives size 20. A payload shorter than that goes on to the full
    // check, which writes the error text.
    if (const uint32_t fixed = index.fixedOnly[index.record[opcode]];
        fixed != 0 && payload.size() >= fixed - 1) {
        size = fixed - 1;
        return Describe::Done;
    }
    // Set beforehand so that the caller gets the payload's length when the result is NotMine or
    // Malformed, as size is not written in those cases.
    size = payload.size();
    return l_checkSizes(opcode, payload, error, &size);
}

} // namespace kavstream
