// Every drawing record's layout walked against the parse table, the KELPO writer and the
// stream reader. A record is built from its layout alone (each field a value of its own,
// each variable part where the offset fields say); the parse table must resolve the
// layout's parts, the parser must take the record and refuse it one byte longer, the
// stream reader must show the layout's names with the values put there, and the KELPO
// writer must send the operands that KELPO has, in KELPO's order, taken from where the
// layout puts them.
#include <map>
#include <string>

#include "drawing_records.h"
#include "parser/parse_handlers.h"
#include "parser/parse_table.h"
#include "stream_reader.h"
#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

using namespace tvkdraw;

// What a record of the walk holds beyond the values of its own and what its KELPO is.
struct LayoutCase {
    uint16_t opcode;
    // Fields that need a value of their kind (counts, kinds, modes).
    std::vector<std::pair<const char*, double>> set;
    // Parts that need bytes of their kind (glyph blocks, delta codes).
    std::vector<std::pair<const char*, Bytes>> parts;
    // The KELPO operands in order: a field (big-endian), a part (its numbers big-endian,
    // bytes as they are), or "field/255" (a colour byte as the float byte / 255).
    std::vector<const char*> kelpo;
};

// An outline glyph block with no points: its size and kind, then zero counts.
const Bytes kGlyph{0, 0, 0, 8, 0, 0, 0, 0};

const std::vector<LayoutCase>& cases() {
    static const std::vector<const char*> colour{"colour_kind", "blue", "green", "red"};
    static const std::vector<const char*> colourF{"colour_kind", "blue/255", "green/255", "red/255"};
    const auto with = [](std::vector<const char*> a, const std::vector<const char*>& b,
                         std::vector<const char*> c = {}) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    };
    const std::vector<const char*> matrix{"m11", "m12", "m21", "m22", "dx", "dy"};
    const std::vector<const char*> box{"left", "top", "right", "bottom"};
    const std::vector<const char*> ellipse{"cx", "cy", "rx", "ry", "start_angle", "end_angle"};
    const std::vector<std::pair<const char*, double>> image{{"x", 1},
                                                            {"y", 2},
                                                            {"m11", 1},
                                                            {"m12", 0},
                                                            {"m21", 0},
                                                            {"m22", 1},
                                                            {"dx", 0},
                                                            {"dy", 0},
                                                            {"w", 1},
                                                            {"h", 1},
                                                            {"mask_present", 2},
                                                            {"mask_zero", 0},
                                                            {"mask_bytes", 1},
                                                            {"image_present", 2},
                                                            {"colour_kind", 4},
                                                            {"palette_component", 0},
                                                            {"palette_entries", 0},
                                                            {"palette_bytes", 0},
                                                            {"planes", 1},
                                                            {"bits_per_sample", 8},
                                                            {"pixel_planes", 1},
                                                            {"image_bytes", 3},
                                                            {"sample_kind", 0},
                                                            {"rotation_hint", 0}};
    const std::vector<const char*> imageKelpo =
        with(with({"x", "y"}, matrix),
             {"w", "h", "mask_present", "mask_zero", "mask_bytes", "image_present", "colour_kind", "planes",
              "bits_per_sample", "pixel_planes", "image_bytes", "mask", "image"});
    static const std::vector<LayoutCase> all = {
        {TVKOP_CLIPBOX, {}, {}, box},
        {TVKOP_CLIPBOXF, {}, {}, box},
        {TVKOP_LINEWIDTH, {}, {}, {"width"}},
        {TVKOP_LINEWIDTHF, {}, {}, {"width"}},
        {TVKOP_LINECAP, {{"cap", 2}}, {}, {"cap"}},
        {TVKOP_LINEJOIN, {{"join", 3}}, {}, {"join"}},
        {TVKOP_LINEMITER, {{"miter", 10}}, {}, {"miter"}},
        {TVKOP_LINEMITERF, {}, {}, {"miter"}},
        {TVKOP_LINESTYLE, {{"count", 2}}, {}, {"kind", "start", "count", "elements"}},
        {TVKOP_LINESTYLEF, {{"count", 2}}, {}, {"kind", "start", "count", "elements"}},
        {TVKOP_STROKE, {{"thin_line", 1}}, {}, {"thin_line"}},
        {TVKOP_FILLMODE, {{"fill_rule", 2}}, {}, {"fill_rule"}},
        {TVKOP_DRAWMODE, {{"draw_mode", 3}}, {}, {"draw_mode"}},
        {TVKOP_ROPMODE, {{"code_kind", 2}, {"code", 204}}, {}, {"code_kind", "code"}},
        {TVKOP_SOLIDCOLOR, {{"use", 1}, {"target", 2}, {"colour_kind", 4}}, {}, with({"target"}, colour)},
        {TVKOP_HATCHPATTERN,
         {{"target", 1}, {"colour_kind", 4}, {"style", 5}},
         {},
         with({"x", "y", "target"}, colour, {"style"})},
        {TVKOP_HATCHPATTERNF,
         {{"target", 1}, {"colour_kind", 4}, {"style", 5}},
         {},
         with({"x", "y", "target"}, colourF, {"style"})},
        {TVKOP_MASKPATTERN,
         {{"target", 2}, {"colour_kind", 4}, {"bits_per_pixel", 1}, {"w", 9}, {"h", 2}},
         {},
         with({"x", "y", "target"}, colour, {"bits_per_pixel", "w", "h", "rows"})},
        {TVKOP_MASKPATTERNF,
         {{"target", 2}, {"colour_kind", 4}, {"bits_per_pixel", 1}, {"w", 9}, {"h", 2}},
         {},
         with({"x", "y", "target"}, colourF, {"bits_per_pixel", "w", "h", "rows"})},
        {TVKOP_RASTERPATTERN,
         {{"target", 2},
          {"colour_kind", 4},
          {"bits_per_component", 8},
          {"w", 1},
          {"h", 1},
          {"planes", 1},
          {"pixel_bytes", 3}},
         {},
         {"x", "y", "target", "colour_kind", "bits_per_component", "w", "h", "planes", "pixel_bytes",
          "pixels"}},
        {TVKOP_RASTERPATTERNF,
         {{"target", 2},
          {"colour_kind", 4},
          {"bits_per_component", 8},
          {"w", 1},
          {"h", 1},
          {"planes", 1},
          {"pixel_bytes", 3}},
         {},
         {"x", "y", "target", "colour_kind", "bits_per_component", "w", "h", "planes", "pixel_bytes",
          "pixels"}},
        {TVKOP_BACKCOLOR,
         {{"target", 1}, {"mode", 2}, {"colour_kind", 4}},
         {},
         with({"target", "mode"}, colour)},
        {TVKOP_MOVETO, {}, {}, {"x", "y"}},
        {TVKOP_MOVETOF, {}, {}, {"x", "y"}},
        {TVKOP_LINETO, {{"count", 2}}, {}, {"count", "points"}},
        {TVKOP_LINETOF, {{"count", 2}}, {}, {"count", "points"}},
        // Two pairs: +5 -5, +100 -200; their byte count is not sent.
        {TVKOP_LINETOV,
         {{"count", 2}, {"delta_bytes", 6}},
         {{"deltas", {0x05, 0x45, 0x80, 0x64, 0xC1, 0x48}}},
         {"count", "deltas"}},
        {TVKOP_CURVETO, {{"segments", 2}}, {}, {"segments", "points"}},
        {TVKOP_CURVETOF, {{"segments", 2}}, {}, {"segments", "points"}},
        {TVKOP_DRAWELLIPSE, {}, {}, ellipse},
        {TVKOP_DRAWELLIPSEF, {}, {}, ellipse},
        {TVKOP_DRAWBOX, {}, {}, box},
        {TVKOP_DRAWBOXF, {}, {}, box},
        {TVKOP_DRAWIMAGEMASK,
         {{"w", 9}, {"h", 2}, {"invert", 1}, {"mask_bytes", 4}},
         {},
         with(with({"x", "y", "w", "h", "invert"}, matrix), {"mask_bytes", "rows"})},
        {TVKOP_DRAWIMAGEMASKF,
         {{"w", 9}, {"h", 2}, {"invert", 1}, {"mask_bytes", 4}},
         {},
         with(with({"x", "y", "w", "h", "invert"}, matrix), {"mask_bytes", "rows"})},
        {TVKOP_DRAWIMAGE, image, {}, imageKelpo},
        {TVKOP_DRAWIMAGEF, image, {}, imageKelpo},
        {TVKOP_FONT, {{"font", 0x0103}}, {}, {"font"}},
        {TVKOP_FONTSCALE, {}, {}, matrix},
        {TVKOP_FONTSCALEF, {}, {}, matrix},
        {TVKOP_DRAWSTRINGA,
         {{"spacing", 1}, {"code_bytes", 4}},
         {},
         {"x", "y", "spacing", "advance", "code_bytes", "codes"}},
        {TVKOP_DRAWSTRINGAF,
         {{"spacing", 1}, {"code_bytes", 4}},
         {},
         {"x", "y", "spacing", "advance", "code_bytes", "codes"}},
        {TVKOP_DRAWSTRINGB,
         {{"along", 1}, {"offset_count", 1}, {"code_bytes", 4}},
         {},
         {"x", "y", "along", "offset_count", "offsets", "code_bytes", "codes"}},
        {TVKOP_DRAWSTRINGBF,
         {{"along", 1}, {"offset_count", 1}, {"code_bytes", 4}},
         {},
         {"x", "y", "along", "offset_count", "offsets", "code_bytes", "codes"}},
        // Run mode 1: one advance, no second one.
        {TVKOP_DRAWDATAA,
         {{"run_mode", 1}, {"glyph_count", 1}, {"glyph_bytes", 8}},
         {{"glyphs", kGlyph}},
         {"x", "y", "run_mode", "advance", "glyph_count", "glyphs"}},
        {TVKOP_DRAWDATAAF,
         {{"run_mode", 1}, {"glyph_count", 1}, {"glyph_bytes", 8}},
         {{"glyphs", kGlyph}},
         {"x", "y", "run_mode", "advance", "glyph_count", "glyphs"}},
        {TVKOP_DRAWDATAB,
         {{"one", 1}, {"run_mode", 1}, {"offset_count", 1}, {"glyph_bytes", 16}},
         {{"glyphs", cat({kGlyph, kGlyph})}},
         {"x", "y", "one", "run_mode", "offset_count", "offsets", "glyphs"}},
        {TVKOP_DRAWDATABF,
         {{"one", 1}, {"run_mode", 1}, {"offset_count", 1}, {"glyph_bytes", 16}},
         {{"glyphs", cat({kGlyph, kGlyph})}},
         {"x", "y", "one", "run_mode", "offset_count", "offsets", "glyphs"}},
        {TVKOP_DOWNLOADFONT,
         {{"address", 0x40}, {"glyph_bytes", 8}},
         {{"glyphs", kGlyph}},
         {"address", "glyphs"}},
        {TVKOP_DOWNLOADFONTB,
         {{"granule", 3}, {"glyph_bytes", 8}},
         {{"glyphs", kGlyph}},
         {"granule", "glyphs"}},
        {TVKOP_SHOWFONT, {{"address", 0x80}}, {}, {"x", "y", "address"}},
        {TVKOP_SHOWFONTF, {{"address", 0x80}}, {}, {"x", "y", "address"}},
        {TVKOP_SHOWFONTB, {{"granule", 3}}, {}, {"x", "y", "granule"}},
        {TVKOP_SHOWFONTBF, {{"granule", 3}}, {}, {"x", "y", "granule"}},
        {TVKOP_MOVEFONT, {}, {}, {"first", "second"}},
        {TVKOP_MOVEFONTB, {}, {}, {"first", "second"}},
        {TVKOP_SETCUREDRAWMODE, {{"flags", 5}}, {}, {"flags"}},
    };
    return all;
}

uint32_t l_bits(double v, TvkType type) {
    if (type == TvkType::F32) {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    return type == TvkType::I16 ? uint16_t(int16_t(v)) : uint32_t(int64_t(v));
}

void l_set(Bytes& b, size_t at, uint32_t bits, size_t width) {
    for (size_t i = 0; i < width; ++i)
        b[at + i] = uint8_t(bits >> (8 * i));
}

// The record of a case and the value each field got.
struct Built {
    Bytes payload;
    std::map<std::string, double> values;
    std::map<std::string, std::pair<size_t, size_t>> parts; // name: offset, size
};

Built build(const TvkLayout& layout, const LayoutCase& c) {
    Built r;
    r.payload = zeros(tvk_layout_size(layout));
    // A value of its own for every field: bytes from 0x10, 16-bit values from 0x0111, floats
    // from 1.5, 32-bit values from 0x01000222; then the case's values and the part counts.
    for (size_t i = 0; i < layout.fieldCount; ++i) {
        const TvkField& f = layout.fields[i];
        r.values[f.name] = f.type == TvkType::U8         ? 0x10 + double(i)
                           : f.type == TvkType::F32      ? 1.5 + double(i)
                           : tvk_type_width(f.type) == 2 ? 0x0111 + 0x100 * double(i)
                                                         : 0x01000222 + 0x01000000 * double(i);
    }
    for (size_t i = 0; i < layout.partCount(); ++i) {
        const TvkPart& part = layout.parts[i];
        r.values[part.count] = 2;
        if (part.when != nullptr)
            r.values[part.when] = part.whenValue;
    }
    for (const auto& [name, value] : c.set)
        r.values[name] = value;
    for (size_t i = 0; i < layout.fieldCount; ++i) {
        const TvkField& f = layout.fields[i];
        l_set(r.payload, f.offset, l_bits(r.values[f.name], f.type), tvk_type_width(f.type));
    }
    // The parts in order, each where its offset field says.
    for (size_t i = 0; i < layout.partCount(); ++i) {
        const TvkPart& part = layout.parts[i];
        const uint64_t count = uint64_t(r.values[part.count]);
        const size_t size =
            size_t(part.unit == 0 ? (uint64_t(r.values["w"]) + 7) / 8 * count : count * part.unit);
        Bytes bytes(size);
        for (size_t k = 0; k < size; ++k)
            bytes[k] = uint8_t(0xA0 + 7 * i + k);
        for (const auto& [name, given] : c.parts)
            if (std::string(name) == part.name)
                bytes = given;
        EXPECT_EQ(bytes.size(), size) << part.name;
        const size_t at = r.payload.size();
        l_set(r.payload, size_t(tvk_field_offset(layout, part.offset)), uint32_t(at), 4);
        r.values[part.offset] = double(at);
        r.parts[part.name] = {at, bytes.size()};
        r.payload.insert(r.payload.end(), bytes.begin(), bytes.end());
    }
    return r;
}

// The KELPO a case asks for, from where the layout puts each operand.
Bytes kelpoOf(const TvkLayout& layout, const LayoutCase& c, const Built& r) {
    Bytes out{uint8_t(c.opcode & 0xFF), uint8_t(c.opcode >> 8)};
    for (const char* token : c.kelpo) {
        const std::string name = token;
        if (name.size() > 4 && name.ends_with("/255")) {
            const int at = tvk_field_offset(layout, name.substr(0, name.size() - 4));
            EXPECT_GE(at, 0) << name;
            bef(out, float(r.payload[size_t(at < 0 ? 0 : at)]) * (1.0f / 255.0f));
            continue;
        }
        const int field = tvk_field_index(layout, name);
        if (field >= 0) {
            const TvkField& f = layout.fields[field];
            const size_t width = tvk_type_width(f.type);
            for (size_t i = width; i-- > 0;)
                out.push_back(r.payload[f.offset + i]);
            continue;
        }
        const auto part = r.parts.find(name);
        if (part == r.parts.end()) {
            ADD_FAILURE() << name << " is neither a field nor a part of the layout";
            continue;
        }
        TvkType element = TvkType::U8;
        for (size_t i = 0; i < layout.partCount(); ++i)
            if (name == layout.parts[i].name)
                element = layout.parts[i].element;
        const auto [at, size] = part->second;
        const size_t width = tvk_type_width(element);
        for (size_t k = 0; k + width <= size; k += width)
            for (size_t i = width; i-- > 0;)
                out.push_back(r.payload[at + k + i]);
    }
    return out;
}

// The JSON the stream reader gives a field's value.
std::string jsonOf(double v, TvkType type) {
    return type == TvkType::F32   ? kavstream::json_float(float(v))
           : type == TvkType::I16 ? kavstream::json_number(int16_t(uint16_t(l_bits(v, type))))
                                  : kavstream::json_number(int64_t(l_bits(v, type)));
}

// Handlers that read the parts into blocks of their own resolve no offset in the record.
bool readsPartsApart(const PARSETABLE& row) {
    return row.pfnParse == ParseDrawImage || row.pfnParse == ParseDrawImageF ||
           row.pfnParse == ParseRasterPattern || row.pfnParse == ParseRasterPatternF;
}

using DrawingLayoutsTest = KelpoJobTest;

TEST_F(DrawingLayoutsTest, EveryLayoutAgreesWithTheParseTableTheWriterAndTheStreamReader) {
    ASSERT_EQ(cases().size(), std::size(kTvkDrawingRecords));
    for (const TvkRecord& record : kTvkDrawingRecords) {
        SCOPED_TRACE(kavstream::opcode_name(record.opcode));
        const TvkLayout& layout = *record.layout;
        const LayoutCase* c = nullptr;
        for (const LayoutCase& candidate : cases())
            if (candidate.opcode == record.opcode)
                c = &candidate;
        ASSERT_NE(c, nullptr) << "the layout has no case of the walk";

        // The parse table: a row whose offset list names the offset fields of the
        // layout's counted parts in order (none where the handler reads parts apart).
        const PARSETABLE* row = ParseTable_Find(record.opcode);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->pfnParse, nullptr);
        EXPECT_NE(row->pfnOutput, nullptr);
        std::vector<int> expectedOffsets;
        for (size_t i = 0; i < layout.partCount() && !readsPartsApart(*row); ++i)
            if (tvk_part_counted(layout.parts[i]))
                expectedOffsets.push_back(tvk_field_offset(layout, layout.parts[i].offset));
        EXPECT_EQ(std::vector<int>(row->abOffsets, row->abOffsets + row->cOffsets), expectedOffsets);

        // The stream reader: the layout's field names with their values, then its parts.
        const Built r = build(layout, *c);
        kavstream::Fields fields;
        std::string error;
        ASSERT_EQ(kavstream::describe_drawing_record(record.opcode, r.payload, fields, error),
                  kavstream::Describe::Done)
            << error;
        EXPECT_EQ(kavstream::check_drawing_record(record.opcode, r.payload, error), kavstream::Describe::Done)
            << error;
        std::vector<std::string> names, expectedNames;
        for (const kavstream::Field& f : fields)
            names.push_back(f.name);
        for (size_t i = 0; i < layout.fieldCount; ++i)
            expectedNames.push_back(layout.fields[i].name);
        for (size_t i = 0; i < layout.partCount(); ++i)
            expectedNames.push_back(layout.parts[i].name);
        ASSERT_EQ(names, expectedNames);
        for (size_t i = 0; i < layout.fieldCount; ++i) {
            const TvkField& f = layout.fields[i];
            EXPECT_EQ(fields[i].json, jsonOf(r.values.at(f.name), f.type)) << f.name;
        }

        // The parser takes the record and the writer sends KELPO's operands. Bytes beyond
        // what the layout's fields give (a newer writer's) are read and ignored: the record
        // prints as it does without them. One byte less is refused.
        const Run run = this->run(StreamBuilder().record(record.opcode, r.payload).bytes());
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.bytes, kelpoOf(layout, *c, r));
        Bytes longer = r.payload;
        longer.insert(longer.end(), {0x5A, 0, 0xA5});
        const Run surplus = this->run(StreamBuilder().record(record.opcode, longer).bytes());
        EXPECT_TRUE(surplus.ok);
        EXPECT_EQ(surplus.bytes, run.bytes);
        if (!r.payload.empty()) {
            Bytes shorter = r.payload;
            shorter.pop_back();
            EXPECT_FALSE(this->run(StreamBuilder().record(record.opcode, shorter).bytes()).ok);
        }
    }
}

} // namespace
} // namespace spooltest
