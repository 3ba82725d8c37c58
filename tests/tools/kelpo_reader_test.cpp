// The KELPO reader: golden bytes built from the record layouts, decoded to exact JSON
// lines; a whole job with its head, header lines and tail; a page-store file of blocks
// and raw records; the faults, which keep the items before them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/kelpo_bytes.h"
#include "kelpo_reader.h"

namespace {

using kavkelpo::Content;
using kavkelpo::Reader;

using kavtest::K;

// Everything one run over some bytes gives: the items as JSON lines, then how and where the reader
// stopped. The lines stay filled when the run ends in a fault, since the fault tests count the
// items that came before it.
struct Decoded {
    std::vector<std::string> lines;
    bool fault = false;
    // Taken from the reader after its last answer. After a fault it is the start of the record or
    // block that could not be read, not the byte where the reading failed; that position stands in
    // the fault's words.
    uint64_t offset = 0;
    std::string words;
};

// Runs a reader over the bytes until it answers something other than an item. The reader is given
// only a pointer and a size, so the bytes must live through the call; a temporary built in the
// argument does. The result holds its own strings and numbers and can outlive the input. Page
// stores must ask for their content kind, as the default is a job.
Decoded decode(const std::string& bytes, Content content = Content::Job) {
    Reader reader({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, content);
    Decoded d;
    // One item serves for all records, so each call of next has to replace what the record before
    // left in it.
    kavkelpo::Item item;
    Reader::Result r;
    // The last result is kept outside the loop, because it alone tells a normal end from a fault.
    while ((r = reader.next(item)) == Reader::Result::Item)
        d.lines.push_back(kavkelpo::item_json(item));
    d.fault = r == Reader::Result::Fault;
    // Offset and words are read before the extra call below, so they describe the first time the
    // reader stopped.
    d.offset = reader.offset();
    d.words = reader.fault();
    // Asking again after the end must neither read on nor turn a fault into a normal end. This has
    // to be an EXPECT: the ASSERT forms of gtest return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(reader.next(item), r) << "the reader answers its end again";
    return d;
}

// A bitmap glyph block of 24 bytes, an outline one of 12, and an MMR-compressed bitmap
// of 20: the first u32 carries the kind bits and the size.
const std::string kBitmapGlyph =
    K().u32(0x00400000u | 24).f32(0).f32(0).u16(2).u16(8).u8(1).u8(1).u16(0x8001).fill(4, 0x11);
// No kind bit is set, which marks an outline. The size counts the leading u32 itself: 4 bytes for
// it and 4 x 2 for the numbers make 12.
const std::string kOutlineGlyph = K().u32(12).u16(1).u16(1).i16(3).i16(4);
// The compressed kind keeps the bitmap bit 0x00400000 and adds 0x02000000, so a test of the bitmap
// bit alone would not tell the two apart. The size is 4 + 16 = 20.
const std::string kCompressedGlyph = K().u32(0x02400000u | 20).fill(16);

// Each case is a single record that starts the input, so its offset is 0, and only "Ec" shows a
// page, as no page is open before the others. Where both spellings of an opcode appear, as "AH"
// and "Ah", the one with the small second letter carries f32 where the other has i16 for
// positions, matrices and advances; counts and lengths keep their integer types in both.
TEST(KelpoReader, EveryOperandFamilyDecodesToItsJsonLine) {
    // The colour kind decides how many values follow: kind 3 has one and kind 4 has three, as
    // bytes or as floats. Kind 2 depends on the record: "AM" reads four bytes for it, "An" a
    // single float. A wrong count shifts the fields behind it, which is why the "An" cases end in
    // a style byte of 3.
    struct Case {
        // Shown by SCOPED_TRACE, so that a failure inside the loop names its case.
        const char* what;
        // The deltas of "B0" are the densest input here. In a code, bit 0x80 says that another
        // byte follows; in its first byte 0x40 is the sign and the low 6 bits are the highest part
        // of the value, and later bytes add 7 bits each. So 05 is 5, 41 is -1, 81 00 is 1 x 128 +
        // 0 = 128, and C0 81 01 is -(1 x 128 + 1) = -129.
        std::string bytes;
        const char* json;
    };
    // Some lengths are derived, not stored. The "AO" pattern of 9 x 2 at 1 bit takes 2 bytes a
    // row, 4 in all. "DC" with 5 code bytes holds 5 / 2 = 2 codes, so 4 bytes are read. "DF" has
    // one glyph more than its offsets: 2 numbers in run mode 3 are one pair, so 2 glyphs; 1 number
    // in mode 1 also gives 2. In "CQ" a present byte of 2 announces a mask or an image and 1 its
    // absence; the palette lies among the fields, but mask and image bytes follow after all of
    // them.
    const Case
        cases[] =
            {
                {"u8", K().op("AE").u8(2), R"({"offset": 0, "op": "AE", "cap": 2})"},
                {"no operands", K().op("BA"), R"({"offset": 0, "op": "BA"})"},
                {"4 x i16", K().op("AB").i16(-1).i16(2).i16(300).i16(-400),
                 R"({"offset": 0, "op": "AB", "left": -1, "top": 2, "right": 300, "bottom": -400})"},
                {"4 x float", K().op("Cg").f32(0.5f).f32(-1).f32(2.25f).f32(1000.5f),
                 R"({"offset": 0, "op": "Cg", "left": 0.5, "top": -1, "right": 2.25, "bottom": 1000.5})"},
                {"AH solid", K().op("AH").u8(2), R"({"offset": 0, "op": "AH", "style": 2})"},
                {"AH dashed", K().op("AH").u8(6).i16(5).u8(3).i16(10).i16(-2).i16(30),
                 R"({"offset": 0, "op": "AH", "style": 6, "start": 5, "count": 3, "elements": [10, -2, 30]})"},
                {"Ah dashed", K().op("Ah").u8(6).f32(0.5f).u8(2).f32(1.5f).f32(2),
                 R"({"offset": 0, "op": "Ah", "style": 6, "start": 0.5, "count": 2, "elements": [1.5, 2]})"},
                {"AL", K().op("AL").u8(2).u32(204),
                 R"({"offset": 0, "op": "AL", "code_kind": 2, "code": 204})"},
                {"AM kind 1", K().op("AM").u8(1).u8(1).u8(1).u8(2).u8(3).u8(4),
                 R"({"offset": 0, "op": "AM", "target": 1, "colour_kind": 1, "colour": [1, 2, 3, 4]})"},
                {"AM kind 2", K().op("AM").u8(2).u8(2).u8(0xFF).u8(0).u8(0).u8(0),
                 R"({"offset": 0, "op": "AM", "target": 2, "colour_kind": 2, "colour": [255, 0, 0, 0]})"},
                {"AM kind 3", K().op("AM").u8(1).u8(3).u8(128),
                 R"({"offset": 0, "op": "AM", "target": 1, "colour_kind": 3, "colour": [128]})"},
                {"AM kind 4", K().op("AM").u8(1).u8(4).u8(16).u8(32).u8(48),
                 R"({"offset": 0, "op": "AM", "target": 1, "colour_kind": 4, "colour": [16, 32, 48]})"},
                {"AQ kind 3", K().op("AQ").u8(1).u8(2).u8(3).u8(9),
                 R"({"offset": 0, "op": "AQ", "target": 1, "mode": 2, "colour_kind": 3, "colour": [9]})"},
                {"An kind 1", K().op("An").f32(1).f32(2).u8(2).u8(1).f32(0).f32(0.25f).f32(0.5f).f32(1).u8(3),
                 R"({"offset": 0, "op": "An", "x": 1, "y": 2, "target": 2, "colour_kind": 1, "colour": [0, 0.25, 0.5, 1], "style": 3})"},
                {"An kind 2", K().op("An").f32(1).f32(2).u8(2).u8(2).f32(-0.5f).u8(3),
                 R"({"offset": 0, "op": "An", "x": 1, "y": 2, "target": 2, "colour_kind": 2, "colour": [-0.5], "style": 3})"},
                {"An kind 3", K().op("An").f32(1).f32(2).u8(2).u8(3).f32(0.75f).u8(3),
                 R"({"offset": 0, "op": "An", "x": 1, "y": 2, "target": 2, "colour_kind": 3, "colour": [0.75], "style": 3})"},
                {"An kind 4", K().op("An").f32(1).f32(2).u8(2).u8(4).f32(0.25f).f32(0.5f).f32(0.75f).u8(3),
                 R"({"offset": 0, "op": "An", "x": 1, "y": 2, "target": 2, "colour_kind": 4, "colour": [0.25, 0.5, 0.75], "style": 3})"},
                {"AN", K().op("AN").i16(-3).i16(4).u8(1).u8(3).u8(7).u8(5),
                 R"({"offset": 0, "op": "AN", "x": -3, "y": 4, "target": 1, "colour_kind": 3, "colour": [7], "style": 5})"},
                {"AO pattern of 9 x 2",
                 K().op("AO").i16(0).i16(0).u8(2).u8(4).u8(1).u8(2).u8(3).u8(1).u16(9).u16(2).fill(4),
                 R"({"offset": 0, "op": "AO", "x": 0, "y": 0, "target": 2, "colour_kind": 4, "colour": [1, 2, 3], "bits_per_pixel": 1, "w": 9, "h": 2, "pattern_bytes": 4})"},
                {"Ao", K().op("Ao").f32(1).f32(1).u8(2).u8(3).f32(1).u8(1).u16(8).u16(1).fill(1),
                 R"({"offset": 0, "op": "Ao", "x": 1, "y": 1, "target": 2, "colour_kind": 3, "colour": [1], "bits_per_pixel": 1, "w": 8, "h": 1, "pattern_bytes": 1})"},
                {"AP", K().op("AP").i16(1).i16(2).u8(2).u8(4).u8(8).i16(1).i16(2).u8(1).u32(6).fill(6),
                 R"({"offset": 0, "op": "AP", "x": 1, "y": 2, "target": 2, "colour_kind": 4, "bits_per_component": 8, "w": 1, "h": 2, "planes": 1, "pattern_bytes": 6})"},
                {"Ap", K().op("Ap").f32(1).f32(2).u8(2).u8(4).u8(8).i16(1).i16(1).u8(1).u32(3).fill(3),
                 R"({"offset": 0, "op": "Ap", "x": 1, "y": 2, "target": 2, "colour_kind": 4, "bits_per_component": 8, "w": 1, "h": 1, "planes": 1, "pattern_bytes": 3})"},
                {"Aa", K().op("Aa").f32(1).f32(0).f32(0).f32(1).f32(-5).f32(0.5f),
                 R"({"offset": 0, "op": "Aa", "matrix": {"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": -5, "dy": 0.5}})"},
                {"AA direction 4", K().op("AA").i16(0).i16(-1).i16(-1).i16(0).i16(0).i16(0),
                 R"({"offset": 0, "op": "AA", "matrix": {"m11": 0, "m12": -1, "m21": -1, "m22": 0, "dx": 0, "dy": 0}})"},
                {"AV", K().op("AV").u8(10).u8(8).i16(7).u16(6).fill(6),
                 R"({"offset": 0, "op": "AV", "colour_kind": 10, "bits_per_component": 8, "palette_id": 7, "palette_bytes": 6})"},
                {"B0 codes of one, two and three bytes",
                 K().op("B0").u16(2).u8(0x05).u8(0x41).u8(0x81).u8(0x00).u8(0xC0).u8(0x81).u8(0x01),
                 R"({"offset": 0, "op": "B0", "count": 2, "deltas": [[5, -1], [128, -129]]})"},
                {"BP", K().op("BP").u16(2).i16(1).i16(2).i16(-3).i16(4),
                 R"({"offset": 0, "op": "BP", "count": 2, "points": [[1, 2], [-3, 4]]})"},
                {"Bu", K().op("Bu").u16(1).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6.5f),
                 R"({"offset": 0, "op": "Bu", "segments": 1, "points": [[1, 2], [3, 4], [5, 6.5]]})"},
                {"CP",
                 K().op("CP")
                     .i16(1)
                     .i16(2)
                     .i16(9)
                     .i16(1)
                     .u8(0)
                     .i16(1)
                     .i16(0)
                     .i16(0)
                     .i16(1)
                     .i16(0)
                     .i16(0)
                     .u32(2)
                     .fill(2),
                 R"({"offset": 0, "op": "CP", "x": 1, "y": 2, "w": 9, "h": 1, "invert": 0, "matrix": {"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": 0, "dy": 0}, "mask_bytes": 2})"},
                {"CQ with mask, palette and data",
                 K().op("CQ")
                     .i16(10)
                     .i16(20)
                     .i16(1)
                     .i16(0)
                     .i16(0)
                     .i16(1)
                     .i16(0)
                     .i16(0)
                     .i16(4)
                     .i16(2)
                     .u8(2)
                     .u8(0)
                     .u32(2)
                     .u8(2)
                     .u8(10)
                     .u8(8)
                     .i16(5)
                     .u16(6)
                     .fill(6)
                     .u8(1)
                     .u8(8)
                     .u8(1)
                     .u32(8)
                     .fill(2)
                     .fill(8),
                 R"({"offset": 0, "op": "CQ", "x": 10, "y": 20, "matrix": {"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": 0, "dy": 0}, "w": 4, "h": 2, "mask_present": 2, "mask_zero": 0, "mask_bytes": 2, "image_present": 2, "colour_kind": 10, "palette_bits": 8, "palette_id": 5, "palette_bytes": 6, "planes": 1, "bits_per_sample": 8, "pixel_planes": 1, "image_bytes": 8})"},
                {"CQ without mask, with a palette sent before",
                 K().op("CQ").fill(20).u8(1).u8(2).u8(15).u8(1).u8(8).u8(4).u32(3).fill(3),
                 R"({"offset": 0, "op": "CQ", "x": 0, "y": 0, "matrix": {"m11": 0, "m12": 0, "m21": 0, "m22": 0, "dx": 0, "dy": 0}, "w": 0, "h": 0, "mask_present": 1, "image_present": 2, "colour_kind": 15, "planes": 1, "bits_per_sample": 8, "pixel_planes": 4, "image_bytes": 3})"},
                {"Cq mask only",
                 K().op("Cq")
                     .f32(1)
                     .f32(2)
                     .f32(1)
                     .f32(0)
                     .f32(0)
                     .f32(1)
                     .f32(0)
                     .f32(0)
                     .i16(8)
                     .i16(1)
                     .u8(2)
                     .u8(1)
                     .u32(1)
                     .u8(1)
                     .fill(1),
                 R"({"offset": 0, "op": "Cq", "x": 1, "y": 2, "matrix": {"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": 0, "dy": 0}, "w": 8, "h": 1, "mask_present": 2, "mask_zero": 1, "mask_bytes": 1, "image_present": 1})"},
                {"DC with 5 text bytes writes two codes",
                 K().op("DC").i16(1).i16(2).u8(1).i16(30).u16(5).u16(0x41).u16(0x3042),
                 R"({"offset": 0, "op": "DC", "x": 1, "y": 2, "spacing": 1, "advance": 30, "code_bytes": 5, "codes": [65, 12354]})"},
                {"Dc", K().op("Dc").f32(1).f32(2).u8(2).f32(0.5f).u16(2).u16(66),
                 R"({"offset": 0, "op": "Dc", "x": 1, "y": 2, "spacing": 2, "advance": 0.5, "code_bytes": 2, "codes": [66]})"},
                {"DD", K().op("DD").i16(1).i16(2).u8(1).u16(1).i16(12).u16(4).u16(65).u16(66),
                 R"({"offset": 0, "op": "DD", "x": 1, "y": 2, "along": 1, "offset_count": 1, "offsets": [12], "code_bytes": 4, "codes": [65, 66]})"},
                {"Dd of the send sheet carries text",
                 K().op("Dd").f32(1).f32(2).u8(2).u16(3).f32(1).f32(2).f32(3).u16(3).raw("Tel"),
                 R"({"offset": 0, "op": "Dd", "x": 1, "y": 2, "along": 2, "offset_count": 3, "offsets": [1, 2, 3], "code_bytes": 3, "text": "Tel"})"},
                {"DE run mode 3 with a bitmap glyph",
                 K().op("DE").i16(1).i16(2).u8(3).i16(10).i16(0).i16(0).raw(kBitmapGlyph),
                 R"({"offset": 0, "op": "DE", "x": 1, "y": 2, "run_mode": 3, "advance": [10, 0], "glyph_count": 0, "glyphs": [{"kind": "bitmap", "size": 24}], "glyph_bytes": 24})"},
                {"De with an outline glyph",
                 K().op("De").f32(1).f32(2).u8(1).f32(7.5f).i16(1).raw(kOutlineGlyph),
                 R"({"offset": 0, "op": "De", "x": 1, "y": 2, "run_mode": 1, "advance": [7.5], "glyph_count": 1, "glyphs": [{"kind": "outline", "size": 12}], "glyph_bytes": 12})"},
                {"DF run mode 3: c / 2 + 1 glyphs",
                 K().op("DF").i16(1).i16(2).u8(1).u8(3).u16(2).i16(5).i16(6).raw(kOutlineGlyph).raw(kBitmapGlyph),
                 R"({"offset": 0, "op": "DF", "x": 1, "y": 2, "one": 1, "run_mode": 3, "offset_count": 2, "offsets": [[5, 6]], "glyphs": [{"kind": "outline", "size": 12}, {"kind": "bitmap", "size": 24}], "glyph_bytes": 36})"},
                {"Df run mode 1: c + 1 glyphs",
                 K().op("Df").f32(1).f32(2).u8(1).u8(1).u16(1).f32(4).raw(kOutlineGlyph).raw(kOutlineGlyph),
                 R"({"offset": 0, "op": "Df", "x": 1, "y": 2, "one": 1, "run_mode": 1, "offset_count": 1, "offsets": [4], "glyphs": [{"kind": "outline", "size": 12}, {"kind": "outline", "size": 12}], "glyph_bytes": 24})"},
                {"DL compressed", K().op("DL").i16(3).raw(kCompressedGlyph),
                 R"({"offset": 0, "op": "DL", "granule": 3, "glyphs": [{"kind": "compressed bitmap", "size": 20}], "glyph_bytes": 20})"},
                {"DH", K().op("DH").u32(128).raw(kBitmapGlyph),
                 R"({"offset": 0, "op": "DH", "address": 128, "glyphs": [{"kind": "bitmap", "size": 24}], "glyph_bytes": 24})"},
                {"DM", K().op("DM").i16(1).i16(2).i16(3),
                 R"({"offset": 0, "op": "DM", "x": 1, "y": 2, "granule": 3})"},
                {"Di", K().op("Di").f32(1).f32(2).u32(64),
                 R"({"offset": 0, "op": "Di", "x": 1, "y": 2, "address": 64})"},
                {"DJ", K().op("DJ").u32(1).u32(2), R"({"offset": 0, "op": "DJ", "first": 1, "second": 2})"},
                {"EE", K().op("EE").u16(4).raw("FORM"),
                 R"({"offset": 0, "op": "EE", "nameLength": 4, "name": "FORM"})"},
                {"EH", K().op("EH").u16(1).u16(2).raw("OV"),
                 R"({"offset": 0, "op": "EH", "kind": 1, "nameLength": 2, "name": "OV"})"},
                {"Eg of a three-character name",
                 K().op("Eg").u16(3).raw("abc").f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u8(0),
                 R"({"offset": 0, "op": "Eg", "nameLength": 3, "name": "abc", "matrix": {"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": 0, "dy": 0}, "option": 0})"},
                {"Eg option 2", K().op("Eg").u16(1).raw("\xe9").fill(24).u8(2).u8(1),
                 R"({"offset": 0, "op": "Eg", "nameLength": 1, "name": "\u00e9", "matrix": {"m11": 0, "m12": 0, "m21": 0, "m22": 0, "dx": 0, "dy": 0}, "option": 2, "kind": 1})"},
                {"Eg option 2 with 0x51",
                 K().op("Eg").u16(0).fill(24).u8(2).u8(0x51).u32(uint32_t(-3)).u32(40),
                 R"({"offset": 0, "op": "Eg", "nameLength": 0, "name": "", "matrix": {"m11": 0, "m12": 0, "m21": 0, "m22": 0, "dx": 0, "dy": 0}, "option": 2, "kind": 81, "value1": -3, "value2": 40})"},
                {"EP kind 15", K().op("EP").u8(0), R"({"offset": 0, "op": "EP", "length": 0, "text": ""})"},
                {"EP timing text", K().op("EP").u8(17).raw("\"[12ms]StartPage\""),
                 R"({"offset": 0, "op": "EP", "length": 17, "text": "\"[12ms]StartPage\""})"},
                {"FA", K().op("FA").u8(1).i16(200), R"({"offset": 0, "op": "FA", "kind": 1, "dpi": 200})"},
                {"Fa", K().op("Fa").u8(1).f32(150), R"({"offset": 0, "op": "Fa", "kind": 1, "dpi": 150})"},
                {"Ec with sizes", K().op("Ec").u8(2).u8(1).u8(9).f32(210).f32(297),
                 R"({"offset": 0, "op": "Ec", "page": 1, "colorArgument": 2, "trayArgument": 1, "paperArgument": 9, "paperWidth": 210, "paperLength": 297})"},
                {"Ec without sizes is five bytes", K().op("Ec").u8(1).u8(0).u8(0),
                 R"({"offset": 0, "op": "Ec", "page": 1, "colorArgument": 1, "trayArgument": 0, "paperArgument": 0})"},
            };
    // A failed case does not stop the loop, because the checks inside are EXPECTs; one run shows
    // all the broken operand families.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.bytes);
        EXPECT_FALSE(d.fault) << d.words;
        // Exactly one line also proves the length of the record: bytes left over would give a
        // second item or a fault.
        EXPECT_EQ(d.lines.size(), 1u);
        // The EXPECT above lets the test go on, so the index needs its own guard against an empty
        // list.
        if (!d.lines.empty()) {
            EXPECT_EQ(d.lines[0], c.json);
        }
    }
}

// "Ec" carries no length: its sizes are read only when they are plausible and a record
// (or the end) follows them.
TEST(KelpoReader, PageInitSizesAreToldByWhatFollows) {
    // A page init is 2 + 3 = 5 bytes without sizes and 5 + 8 = 13 with them, and nothing in the
    // record says which. Each case puts something behind it that must settle the choice. A wrong
    // choice either swallows 8 bytes of the next records or reads paper sizes as an opcode.
    struct Case {
        const char* what;
        std::string bytes;
        // If the choice is wrong, the second line is another record or a fault, so its opcode
        // checks where the first record ended.
        const char* second; // the op of the second line
        // Whether the first line must show the paper sizes.
        bool sized;
    };
    // Two cases sit on the edge. Behind the first "Ec" of the "ED" case only 2 + 5 = 7 bytes are
    // left, too few for two floats. In the moveto case "BB" with its 4 bytes and "BA" make exactly
    // 8 and the end follows, so only the values, read as floats, can rule the sizes out. A size of
    // 0 still counts as a size when the other one is plausible.
    const Case cases[] = {
        {"sizes, then AA", K().op("Ec").u8(2).u8(1).u8(9).f32(210).f32(297).op("AA").fill(12), "AA", true},
        {"no sizes, then AA of direction 1",
         K().op("Ec").u8(2).u8(1).u8(9).op("AA").i16(1).i16(0).i16(0).i16(-1).i16(0).i16(0), "AA", false},
        {"no sizes, then AA of direction 3",
         K().op("Ec").u8(2).u8(1).u8(9).op("AA").i16(0).i16(1).i16(1).i16(0).i16(0).i16(0), "AA", false},
        {"no sizes, then Aa of the identity",
         K().op("Ec").u8(1).u8(0).u8(0).op("Aa").f32(1).f32(0).f32(0).f32(1).f32(0).f32(0), "Aa", false},
        {"no sizes, then EP", K().op("Ec").u8(1).u8(0).u8(0).op("EP").u8(17).raw("\"[12ms]StartPage\""), "EP",
         false},
        {"no sizes, then ED", K().op("Ec").u8(1).u8(0).u8(0).op("ED").op("Ec").u8(1).u8(0).u8(0), "ED",
         false},
        {"one size 0", K().op("Ec").u8(2).u8(1).u8(9).f32(0).f32(297).op("FB"), "FB", true},
        {"no sizes, then a moveto whose bytes read as floats of no paper",
         K().op("Ec").u8(1).u8(0).u8(0).op("BB").i16(100).i16(200).op("BA"), "BB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.bytes);
        // These two are ASSERTs because the checks below index the first two lines; a short list
        // has to end the test here.
        ASSERT_FALSE(d.fault) << d.words;
        ASSERT_GE(d.lines.size(), 2u);
        // The key is written only when the sizes were read, so its presence shows which form the
        // reader chose.
        EXPECT_EQ(d.lines[0].find("paperWidth") != std::string::npos, c.sized) << d.lines[0];
        // The closing quote is part of the search, so the whole opcode must match and not just its
        // start.
        EXPECT_NE(d.lines[1].find(std::string("\"op\": \"") + c.second + "\""), std::string::npos)
            << d.lines[1];
    }
}

// Walks one job from its first exit to its last line, with two pages, one with sizes and one
// without. The same exit sequence is a head before the records and a tail after "EB", so the
// reader has to remember how far the job has come.
TEST(KelpoReader, AJobGivesItsHeadHeaderLinesRecordsPagesAndTail) {
    // The exit has no line feed after it and still makes an item of its own, 9 bytes long. The
    // line of 20 blanks shows that blank padding is kept as an item and not skipped.
    const std::string job =
        K().raw("\x1b%-12345X@PJL SET JOBATTR=\"@JOAU=x\"\n" + std::string(20, ' ') + "\n")
            .raw("%QDTVK-1.8.2%\n%WINNT-5.1,TVKDRV-2505.16%\n")
            .op("EA")
            .u8(0x90)
            .op("EP")
            .u8(2)
            .raw("ab")
            .op("Ec")
            .u8(2)
            .u8(1)
            .u8(9)
            .f32(210)
            .f32(297)
            .op("AM")
            .u8(1)
            .u8(3)
            .u8(0)
            .op("FB")
            .op("ED")
            .op("Ec")
            .u8(1)
            .u8(1)
            .u8(9)
            .op("FE")
            .u8(0x11)
            .op("ED")
            .op("EB")
            .raw("\x1b%-12345X@PJL COMMENT QDJOBINFO BEGIN\n@PJL EOJ\n");
    const Decoded d = decode(job);
    ASSERT_FALSE(d.fault) << d.words;
    // Offsets count the line feeds that the texts leave out: the line at 9 has 26 characters and a
    // line feed, so the next starts at 36. The page number goes up at each "Ec" and is shown up to
    // and including "ED"; "EA" and "EP" before the first page and "EB" after the last have none.
    const std::vector<std::string> want = {
        R"({"offset": 0, "head": "\u001b%-12345X"})",
        R"({"offset": 9, "head": "@PJL SET JOBATTR=\"@JOAU=x\""})",
        R"({"offset": 36, "head": "                    "})",
        R"({"offset": 57, "header": "%QDTVK-1.8.2%"})",
        R"({"offset": 71, "header": "%WINNT-5.1,TVKDRV-2505.16%"})",
        R"({"offset": 98, "op": "EA", "value": 144})",
        R"({"offset": 101, "op": "EP", "length": 2, "text": "ab"})",
        R"({"offset": 106, "op": "Ec", "page": 1, "colorArgument": 2, "trayArgument": 1, "paperArgument": 9, "paperWidth": 210, "paperLength": 297})",
        R"({"offset": 119, "op": "AM", "page": 1, "target": 1, "colour_kind": 3, "colour": [0]})",
        R"({"offset": 124, "op": "FB", "page": 1})",
        R"({"offset": 126, "op": "ED", "page": 1})",
        R"({"offset": 128, "op": "Ec", "page": 2, "colorArgument": 1, "trayArgument": 1, "paperArgument": 9})",
        R"({"offset": 133, "op": "FE", "page": 2, "value": 17})",
        R"({"offset": 136, "op": "ED", "page": 2})",
        R"({"offset": 138, "op": "EB"})",
        R"({"offset": 140, "tail": "\u001b%-12345X"})",
        R"({"offset": 149, "tail": "@PJL COMMENT QDJOBINFO BEGIN"})",
        R"({"offset": 178, "tail": "@PJL EOJ"})",
    };
    // Comparing the whole list also catches a missing, doubled or misplaced item.
    EXPECT_EQ(d.lines, want);
}

// Covers jobs whose head is shorter than in the full job above, and a second job that begins right
// behind the tail of the first.
TEST(KelpoReader, ShortHeadsAndJobsOneAfterAnother) {
    // A header line may follow the exit directly, with no head line between. The three items are
    // the exit, the header line and "EA".
    Decoded d = decode(K().raw("\x1b%-12345X%QDTVK-1.8.2%\n").op("EA").u8(0x91));
    ASSERT_FALSE(d.fault) << d.words;
    ASSERT_EQ(d.lines.size(), 3u);
    EXPECT_EQ(d.lines[1], R"({"offset": 9, "header": "%QDTVK-1.8.2%"})");
    // Here a head line is followed by records with no header line, so the first opcode has to end
    // the text: 9 bytes of exit and 6 of line put "EA" at 15.
    d = decode(K().raw("\x1b%-12345X@EJ=1\n").op("EA").u8(0x90).op("EB"));
    ASSERT_FALSE(d.fault) << d.words;
    ASSERT_EQ(d.lines.size(), 4u);
    EXPECT_EQ(d.lines[2], R"({"offset": 15, "op": "EA", "value": 144})");
    // A tail in CR LF lines ends at its end of job, and the next job's exit opens a head.
    d = decode(K().op("EB").raw("\x1b%-12345X@EOJO\r\n\x1b%-12345X%QDTVK-1.8.2%\n").op("EA").u8(0x90));
    ASSERT_FALSE(d.fault) << d.words;
    ASSERT_EQ(d.lines.size(), 6u);
    // Only the line feed ends a line, so the carriage return stays in the text and is escaped in
    // the JSON.
    EXPECT_EQ(d.lines[2], R"({"offset": 11, "tail": "@EOJO\r"})");
    // "EB" takes 2 bytes, the exit 9 and the line with CR LF 7, which gives 18. Past the
    // end-of-job line the same exit sequence is no longer a tail.
    EXPECT_EQ(d.lines[3], R"({"offset": 18, "head": "\u001b%-12345X"})");
}

// In a page store, command blocks with an 8-byte header stand among raw records. A block gives its
// number, the size of its parameters and the distance from its own start to the next block, with 0
// for the last one of a page.
TEST(KelpoReader, APageStoreGivesBlocksBetweenRawRecords) {
    K start;
    // The parameters must come to the 56 bytes the block announces: 4 single bytes, 8 for the two
    // floats, 32 for the output paper and 2 + 2 + 4 + 4 for the rest. Blocks are written with the
    // le helpers, unlike the records. The fourth byte and the second of the 2-byte values do not
    // appear in the JSON line.
    start.u8(2).u8(3).u8(9).u8(0).lef32(210).lef32(297).fill(32, 0x01).le(4, 2).le(0, 2).le(2, 4).le(1, 4);
    // Six floats of 4 bytes make the 24 parameter bytes of the set coordinate block.
    K matrix;
    for (float f : {1.f, 0.f, 0.f, 1.f, 5.f, -0.5f})
        matrix.lef32(f);
    // Page 1: start page (points 64 on to the coordinate block), AM, set coordinate (the
    // page's last block), BA, ED written raw; page 2: Ec raw, show page and end page.
    const std::string store = K().block(0, 56, 69)
                                  .raw(start)
                                  .op("AM")
                                  .u8(1)
                                  .u8(3)
                                  .u8(7)
                                  .block(3, 24, 0)
                                  .raw(matrix)
                                  .op("BA")
                                  .op("ED")
                                  .op("Ec")
                                  .u8(1)
                                  .u8(0)
                                  .u8(0)
                                  .block(1, 0, 8)
                                  .block(2, 0, 0);
    // The content kind has to be given, since decode takes a job by default.
    const Decoded d = decode(store, Content::PageStore);
    ASSERT_FALSE(d.fault) << d.words;
    // The distances can be checked against the offsets: the start page block takes 8 + 56 = 64
    // bytes and "AM" 5, so the next block lies at 69, and show page at 110 with distance 8 points
    // to 118. A page is opened by a start page block as well as by a raw "Ec", and both feed the
    // same page count.
    const std::vector<std::string> want = {
        R"({"offset": 0, "block": 0, "event": "start page", "page": 1, "distance": 69, "colorArgument": 2, "trayArgument": 3, "paperArgument": 9, "paperWidth": 210, "paperLength": 297, "outputPaper": "0101010101010101010101010101010101010101010101010101010101010101", "inputTray": 4, "pageKind": 2, "paperDirection": 1})",
        R"({"offset": 64, "op": "AM", "page": 1, "target": 1, "colour_kind": 3, "colour": [7]})",
        R"({"offset": 69, "block": 3, "event": "set coordinate", "page": 1, "distance": 0, "matrix": {"m11": 1, "m12": 0, "m21": 0, "m22": 1, "dx": 5, "dy": -0.5}})",
        R"({"offset": 101, "op": "BA", "page": 1})",
        R"({"offset": 103, "op": "ED", "page": 1})",
        R"({"offset": 105, "op": "Ec", "page": 2, "colorArgument": 1, "trayArgument": 0, "paperArgument": 0})",
        R"({"offset": 110, "block": 1, "event": "show page", "page": 2, "distance": 8})",
        R"({"offset": 118, "block": 2, "event": "end page", "page": 2, "distance": 0})",
    };
    EXPECT_EQ(d.lines, want);
}

// Checks for each fault the number of items kept, the offset and the exact words, so a change to
// any message has to be made here as well.
TEST(KelpoReader, AFaultKeepsTheItemsBeforeItAndSaysWhereAndWhy) {
    // Two sound records of 3 + 2 = 5 bytes. Most cases put their fault behind them and therefore
    // expect 2 items and offset 5.
    const std::string good = K().op("EA").u8(0x90).op("BA");
    struct Case {
        const char* what;
        std::string bytes;
        Content content;
        size_t items;
        // The start of the failing record; the words may name a later byte.
        uint64_t offset;
        const char* words;
    };
    // Positions in the words count from the start of the input. For the short "AB" it is 5 + 2 for
    // the opcode + 4 for two numbers = 11. A block at 5 with distance 11 points to 16, but "BA" at
    // 15 covers 15 and 16, so the fault lies at 15 after 4 items. With distance 10 the target is
    // 15, exactly where the data end, and that is a fault too. Page init sizes are still taken
    // when an unknown opcode follows them, which puts that fault at 2 + 3 + 8 = 13, not at 5.
    const Case cases[] = {
        {"a record cut short", K().raw(good).op("AB").i16(1).i16(2), Content::Job, 2, 5,
         "AB: right needs 2 bytes at 11, 0 remain"},
        {"an unknown opcode", good + "ZZ", Content::Job, 2, 5, "unknown opcode 5A 5A"},
        {"one byte left", good + "A", Content::Job, 2, 5, "a record cut short: 1 byte 41"},
        {"an unknown opcode after the sizes of a page init",
         K().op("Ec").u8(2).u8(1).u8(9).f32(210).f32(297).raw("ZZ"), Content::Job, 1, 13,
         "unknown opcode 5A 5A"},
        {"a pattern length past the end", K().raw(good).op("AP").fill(12).u32(1000).fill(10), Content::Job, 2,
         5, "AP: pattern needs 1000 bytes at 23, 10 remain"},
        {"an image length past the end", K().raw(good).op("CQ").fill(20).u8(2).u8(0).u32(70000).u8(1),
         Content::Job, 2, 5, "CQ: mask needs 70000 bytes at 34, 0 remain"},
        {"a glyph block of size 0", K().raw(good).op("DL").i16(0).u32(0x00400000u), Content::Job, 2, 5,
         "DL: glyph block at 9 gives a size of 0"},
        {"a glyph block past the end", K().raw(good).op("DL").i16(0).u32(64).fill(8), Content::Job, 2, 5,
         "DL: glyph block needs 64 bytes at 9, 12 remain"},
        {"a glyph run of mode 4", K().raw(good).op("DF").fill(5).u8(4).u16(0), Content::Job, 2, 5,
         "DF: run mode 4 is none of 1, 2 and 3"},
        {"a delta code of four bytes", K().raw(good).op("B0").u16(1).u8(0x81).u8(0x81).u8(0x81).u8(0),
         Content::Job, 2, 5, "B0: delta code at 9 runs past 3 bytes"},
        {"a head line without its line feed", "\x1b%-12345X@PJL", Content::Job, 1, 9,
         "a text line without its line feed"},
        {"a block of the wrong size", K().raw(good).block(3, 20, 0).fill(20), Content::PageStore, 2, 5,
         "set coordinate block with 20 parameter bytes, where it has 24"},
        {"a block cut short", K().raw(good).block(0, 56, 0).fill(10), Content::PageStore, 2, 5,
         "start page block cut short: 10 of 56 parameter bytes"},
        {"a distance to no block", K().raw(good).block(1, 0, 11).op("BA").op("BA"), Content::PageStore, 4, 15,
         "BA runs over the command block at 16 that the block before points to"},
        {"a distance past the end", K().raw(good).block(1, 0, 10).op("BA"), Content::PageStore, 4, 15,
         "the data ends before the command block at 15 that the block before points to"},
        {"a text line in a page store", "@PJL\n", Content::PageStore, 0, 0, "unknown opcode 40 50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.bytes, c.content);
        EXPECT_TRUE(d.fault);
        EXPECT_EQ(d.lines.size(), c.items);
        EXPECT_EQ(d.offset, c.offset);
        // Compared as text, so positions, byte counts and the singular or plural form all have to
        // match.
        EXPECT_EQ(d.words, c.words);
    }
}

// The choice rests on the first bytes together with the size of the file, because "EA" can begin
// either format.
TEST(KelpoReader, AKelpoJobIsToldFromACommandStream) {
    struct Case {
        const char* what;
        // Only the opening bytes of the file, which may be far fewer than its size.
        std::string first;
        // The size of the whole file, given apart from the first bytes so that a length read from
        // them can be held against it.
        uint64_t size;
        kavkelpo::Kind kind;
    };
    using kavkelpo::Kind;
    // After "EA" a stream has a 4-byte little-endian length that must fit the file: 2 + 4 + 1 = 7
    // fits a file of 7, while 2 + 4 + 100 does not. In a KELPO job the same four bytes are 90,
    // "E", "P" and 01, a length of over 22 million against a file of 500. The page-store record
    // fits exactly too, 2 + 4 + 38 = 44. Its two opening bytes are passed with an explicit length,
    // as the first is zero and would end a plain literal. Empty input counts as a stream.
    const Case cases[] = {
        {"the universal exit", "\x1b%-123", 500, Kind::Kelpo},
        {"a header line", "%QDTVK", 500, Kind::Kelpo},
        {"EA and EP", K().op("EA").u8(0x90).op("EP").u8(1), 500, Kind::Kelpo},
        {"a stream's enable record", K().raw("\xff\xf6").fill(4), 500, Kind::Stream},
        {"a stream's EA object", K().op("EA").le(1, 4), 7, Kind::Stream},
        {"an EA object longer than the file", K().op("EA").le(100, 4), 7, Kind::Kelpo},
        {"the page-store record of a stream", K().raw(std::string("\x00\xee", 2)).le(38, 4), 44,
         Kind::Stream},
        {"nothing", "", 0, Kind::Stream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            kavkelpo::guess_kind({reinterpret_cast<const uint8_t*>(c.first.data()), c.first.size()}, c.size),
            c.kind);
    }
}

} // namespace

// A drawing reader takes a record's numbers from its fields and its data from its parts.
TEST(KelpoReader, RecordsGiveTheirNumbersAndWhereTheirDataLie) {
    // Three records in a row: a matrix with no data, an image with a mask, and a glyph run. The
    // input stays in a named string because the parts are given as offsets into it. "Aa" takes 26
    // bytes and the fields of "CQ" 37, so the mask begins at 63 and the image data at 65. The
    // chain is turned into a string first so that the glyph can be appended.
    const std::string bytes = std::string(K().op("Aa")
                                              .f32(0.5f)
                                              .f32(0)
                                              .f32(0)
                                              .f32(-2)
                                              .f32(10)
                                              .f32(20)
                                              .op("CQ")
                                              .i16(3)
                                              .i16(-4)
                                              .i16(1)
                                              .i16(0)
                                              .i16(0)
                                              .i16(1)
                                              .i16(0)
                                              .i16(0)
                                              .i16(2)
                                              .i16(1)
                                              .u8(2)
                                              .u8(0)
                                              .u32(2)
                                              .u8(2)
                                              .u8(3)
                                              .u8(1)
                                              .u8(8)
                                              .u8(1)
                                              .u32(2)
                                              .u8(0xAA)
                                              .u8(0xBB)
                                              .u8(7)
                                              .u8(9)
                                              .op("DE")
                                              .i16(1)
                                              .i16(2)
                                              .u8(1)
                                              .i16(5)
                                              .i16(1)) +
                              kBitmapGlyph;
    Reader reader({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, Content::PageStore);
    kavkelpo::Item item;
    ASSERT_EQ(reader.next(item), Reader::Result::Item);
    // The six values come in the order m11, m12, m21, m22, dx, dy. They can be compared exactly
    // because each has an exact float form.
    EXPECT_EQ(kavkelpo::numbers(item, "matrix"), (std::vector<double>{0.5, 0, 0, -2, 10, 20}));
    EXPECT_TRUE(item.parts.empty());
    ASSERT_EQ(reader.next(item), Reader::Result::Item);
    EXPECT_EQ(kavkelpo::number(item, "y"), -4);
    // A field the record does not have gives the caller's fallback, here 7.
    EXPECT_EQ(kavkelpo::number(item, "none", 7), 7);
    const kavkelpo::Part* mask = kavkelpo::part(item, "mask");
    const kavkelpo::Part* data = kavkelpo::part(item, "image data");
    // Stops the test before the pointers are used if either part was not found.
    ASSERT_TRUE(mask != nullptr && data != nullptr);
    // The offset counts from the start of the input, not of the record, so it can be used on the
    // bytes directly. The sample data hold no zero byte, which would cut the literal short in this
    // comparison.
    EXPECT_EQ(bytes.substr(mask->offset, mask->size), "\xAA\xBB");
    EXPECT_EQ(bytes.substr(data->offset, data->size), "\x07\x09");
    ASSERT_EQ(reader.next(item), Reader::Result::Item);
    // The item is the one that held the mask and the image data, so a count of 1 also shows that
    // the parts of the record before were dropped.
    ASSERT_EQ(item.parts.size(), 1u);
    // The part covers the whole glyph block, with the leading u32 that holds its kind and size.
    EXPECT_EQ(bytes.substr(item.parts[0].offset, item.parts[0].size), kBitmapGlyph);
    // Run mode 1 has a single advance, and it still comes as a list, of one value; mode 3 has two.
    EXPECT_EQ(kavkelpo::numbers(item, "advance"), (std::vector<double>{5}));
}
