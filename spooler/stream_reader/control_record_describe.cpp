// Decoding of the control records and the job-level letter records for the stream
// reader: every field by its name, and the payload checked against the record's layout.
#include <cstdio>
#include <string>

#include "byte_order.h"
#include "stream_reader.h"

namespace kavstream {

namespace {

// Layouts of records that the graphics library copies from its own records.
constexpr size_t kFaxHeaderSize = 1442; // DFAX001: magic, u16 count at 16, two comments
// l_addressInfo multiplies this by the record's count, so a count of 2 asks for at least 1442 + 2
// x 742 = 2926 bytes.
constexpr size_t kFaxEntrySize = 742;
// The count sits right behind the magic, which l_addressInfo reads as 8 UTF-16 units, that is
// bytes 0 to 15.
constexpr size_t kFaxCountOffset = 16;
// The one wording for a payload of the wrong size. The text in expected is put in unchanged after
// "the record has", so a caller passes a phrase that completes that sentence, either a plain
// number or a formula with the count it has read.
std::string l_sizeWords(uint16_t opcode, size_t size, const std::string& expected) {
    return "payload of " + opcode_name(opcode) + " is " + std::to_string(size) + " bytes, the record has " +
           expected;
}

// Fixed payload sizes; variable records are checked by their decoders.
struct FixedSize {
    // Looked up before the switch in describe_control_record, so an opcode entered in this table
    // does not reach a variable decoder there.
    uint16_t opcode;
    // Compared for equality; 0 therefore means that the payload has to be empty, not that its size
    // is free.
    uint32_t size;
};
// An opcode whose size is right but which has no row in kRecordFields is reported as Done without
// fields. That is the normal result for the entries of size 0. A new fixed record with fields
// needs a row in both tables.
constexpr FixedSize kFixedSizes[] = {
    {TVKOP_ENABLE, 0},
    {TVKOP_DISABLE, 0},
    {TVKOP_CLOSE, 0},
    {TVKOP_PAGESTORING_INIT, TVK_PAGESTORING_INIT_SIZE},
    {TVKOP_PAGESTORING_START, TVK_PAGESTORING_START_SIZE},
    {TVKOP_PAGESTORING_STOP, TVK_PAGESTORING_STOP_SIZE},
    {TVKOP_PAGESTORING_DISPOSE, 0},
    {TVKOP_OUTPUT_STORED_PAGE, TVK_OUTPUT_STORED_PAGE_SIZE},
    {TVKOP_STARTPAGE, TVK_STARTPAGE_SIZE},
    {TVKOP_SETCOORDINATE, TVK_SETCOORDINATE_SIZE},
    {TVKOP_SHOWPAGE, 0},
    {TVKOP_ENDPAGE, 0},
    {TVKOP_SETCOLORMODE, TVK_SETCOLORMODE_SIZE},
    {TVKOP_STARTJOB, 0},
    {TVKOP_DEVMODE, TVK_DEVMODE_SIZE},
    {TVKOP_IMAGELINK_START, 0},
    {TVKOP_IMAGELINK_END, 0},
    {TVKOP_STAMP_ON, 0},
    {TVKOP_STAMP_OFF, 0},
    {TVKOP_PRINTERDATA, TVK_PRINTERDATA_SIZE},
    {TVKOP_CLIENTDATA, TVK_CLIENTDATA_SIZE},
    {TVKOP_FORMREGISTER_SPOOL, 0},
    {TVKOP_FORMREGISTER_STOP, 0},
    {TVKOP_TMPFILE_SPOOL, 0},
    {TVKOP_TMPFILE_STOP, 0},
    {TVKOP_OPENPRINTER, 0},
    {TVKOP_CLOSEPRINTER, TVK_CLOSEPRINTER_SIZE},
    {TVKOP_CLOSEFAXHEADER, 0},
    {TVKOP_GETADDRESSINFO, TVK_GETADDRESSINFO_SIZE},
    {TVKOP_SENDSHEET_USERFORM, 0},
    {TVKOP_SENDSHEET_DEFAULT, 0},
    {TVKOP_SENDSHEET_STRING, 0},
    {TVKOP_FAXINFO, TVK_FAXINFO_SIZE},
    {TVKOP_SHEETPAPER, TVK_SHEETPAPER_SIZE},
    {TVKOP_EA, TVK_EA_SIZE},
    {TVKOP_EB, 0},
    {TVKOP_EF, 0},
    {TVKOP_EP, TVK_EP_SIZE},
    {TVKOP_FA, TVK_FA_SIZE},
    {TVKOP_FC, 0},
    {TVKOP_FE, TVK_FE_SIZE},
    {TVKOP_FI, TVK_FI_SIZE},
    {TVKOP_AR, 0},
    {TVKOP_Aa, TVK_Aa_SIZE},
};

// The paper sub-record as one JSON object.
std::string l_paper(std::span<const uint8_t> bytes) {
    // The order is the record's order: name i belongs to the u16 at byte 2 * i, so topMargin, at
    // index 11, is read from byte 22. Moving or removing a name shifts the meaning of those behind
    // it, and the loop bound below has to match the count of names.
    static const char* const names[] = {
        "paperId", "width", "length",     "printableWidth", "printableLength", "leftOffset",   "topOffset",
        "zero1",   "zero2", "leftMargin", "rightMargin",    "topMargin",       "bottomMargin", "zero3"};
    std::string json = "{";
    for (size_t i = 0; i < 14; ++i) {
        // The results of the reads are not looked at because l_field, the caller, cuts out exactly
        // TVK_PAPER_SIZE bytes after checking that they fit.
        uint16_t v = 0;
        kav_get_u16le(bytes, 2 * i, &v);
        json += std::string(i ? ", \"" : "\"") + names[i] + "\": " + json_number(v);
    }
    // The flag is the sub-record's one 32-bit value, so it is read apart from the loop over the
    // u16 values.
    uint32_t flag = 0;
    kav_get_u32le(bytes, TVK_PAPER_FLAG, &flag);
    return json + ", \"flag\": " + json_number(flag) + "}";
}

// A name of 0xF4FF or 0xFBFF: UTF-16 with its NUL, at most 260 characters.
Describe l_documentName(uint16_t opcode, FieldReader& f, std::string& error) {
    const auto payload = f.payload();
    uint16_t last = 1;
    // The order of the tests matters: a payload below 2 bytes has to be refused first, because
    // size - 2 would wrap around. The upper bound is 2 x (260 + 1) = 522 bytes, the NUL included,
    // and a lone NUL (an empty name) is accepted.
    if (payload.size() < 2 || payload.size() % 2 != 0 || payload.size() > 2 * (TVK_DOCNAME_MAX_CHARS + 1) ||
        !kav_get_u16le(payload, payload.size() - 2, &last) || last != 0) {
        error =
            l_sizeWords(opcode, payload.size(), "an even count of 2 to 522 bytes ending in a NUL character");
        return Describe::Malformed;
    }
    // The count handed over includes the NUL: a payload of 10 bytes is 5 units, four characters
    // and the end mark.
    f.utf16("name", 0, payload.size() / 2);
    return Describe::Done;
}

// The payload is a 16-byte head, then count entries of entrySize bytes, then one u32 per entry in
// a table of its own. With count 2 and entry size 36 the entries start at 16 and 52, the table at
// 88, and the payload has (36 + 4) x 2 + 16 = 96 bytes.
Describe l_jclHeaders(FieldReader& f, std::string& error) {
    const auto payload = f.payload();
    uint32_t count = 0, entrySize = 0;
    if (payload.size() < TVK_JCL_ENTRIES) {
        error = l_sizeWords(TVKOP_JCLHEADERS, payload.size(), "at least 16");
        return Describe::Malformed;
    }
    f.get(TVK_JCL_COUNT, 4, count);
    f.get(TVK_JCL_ENTRYSIZE, 4, entrySize);
    const uint32_t size = tvk_jclheaders_size(count, entrySize);
    // A computed size of 0 is taken as a refusal of the two numbers. An entry has to hold at least
    // its own u32 length, and the loop below relies on that: entrySize - 4 would wrap for a
    // smaller entry. With count 0 the loop does not run, so the entry size does not matter then.
    if (size == 0 || size != payload.size() || (count != 0 && entrySize < 4)) {
        error = l_sizeWords(TVKOP_JCLHEADERS, payload.size(),
                            "(entry size + 4) x count + 16 with count " + std::to_string(count) +
                                " and entry size " + std::to_string(entrySize));
        return Describe::Malformed;
    }
    f.add("count", json_number(count));
    f.add("entrySize", json_number(entrySize));
    std::string heads = "[";
    // Widened to size_t before the multiplication, so that the product is not formed in 32 bits.
    // The same holds for the entry offsets in the loop.
    const size_t positions = TVK_JCL_ENTRIES + size_t(count) * entrySize;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, position = 0;
        const size_t entry = TVK_JCL_ENTRIES + size_t(i) * entrySize;
        f.get(entry, 4, length);
        f.get(positions + 4 * size_t(i), 4, position);
        // An entry begins with its u32 length, which leaves entrySize - 4 bytes for text: at most
        // 32 in an entry of 36. By the time this fails, count and entrySize are already among the
        // fields.
        if (length > entrySize - 4) {
            error = "head " + std::to_string(i) + " of D7FF has " + std::to_string(length) +
                    " bytes of text in an entry of " + std::to_string(entrySize);
            return Describe::Malformed;
        }
        // Joins the two places that belong to head i: the length from its entry and the value from
        // the table behind the entries. The text itself is not put into the output.
        heads += std::string(i ? ", " : "") + "{\"length\": " + json_number(length) +
                 ", \"placeholder\": " + json_number(position) + "}";
    }
    f.add("heads", heads + "]");
    return Describe::Done;
}

// u32 n, then n bytes (0xD1FF, 0xCEFF, 0xCFFF).
Describe l_counted(uint16_t opcode, FieldReader& f, std::string& error) {
    // Stays 0 when the payload is too short for the count, and the message then shows a count of
    // 0.
    uint32_t n = 0;
    // The sum is made in 64 bits, since a count close to 0xFFFFFFFF plus 4 would wrap in 32 bits
    // and could match a tiny payload. The length test comes first so that the count is read only
    // from a payload that holds it.
    if (f.payload().size() < TVK_COUNTED_HEAD_SIZE || !f.get(0, 4, n) ||
        uint64_t(n) + TVK_COUNTED_HEAD_SIZE != f.payload().size()) {
        error = l_sizeWords(opcode, f.payload().size(), "4 + its count (" + std::to_string(n) + ")");
        return Describe::Malformed;
    }
    // Only the count is reported; the counted bytes are left out of the fields.
    f.add("size", json_number(n));
    return Describe::Done;
}

// Unlike the other variable records here, this one has a lower bound instead of an exact size:
// bytes behind the last entry are accepted. Of the content only the magic and the count become
// fields, the entries do not.
Describe l_addressInfo(FieldReader& f, std::string& error) {
    const auto payload = f.payload();
    uint32_t count = 0;
    // The header's size is tested before the count is read, so the count in the message is 0 for a
    // payload shorter than the header.
    if (payload.size() < kFaxHeaderSize || !f.get(kFaxCountOffset, 2, count) ||
        payload.size() < kFaxHeaderSize + kFaxEntrySize * count) {
        error = l_sizeWords(TVKOP_ADDRESSINFO, payload.size(),
                            "at least 1442 + 742 x its count (" + std::to_string(count) + ")");
        return Describe::Malformed;
    }
    f.utf16("magic", 0, 8);
    f.add("count", json_number(count));
    return Describe::Done;
}

// EE (u16 n, n bytes) and EH (u16 1, u16 n, n bytes).
Describe l_formName(uint16_t opcode, FieldReader& f, std::string& error) {
    // The length is the last u16 of the head in both records, hence the read at head - 2: offset 0
    // for EE and offset 2 for EH, where another u16 stands before it.
    const size_t head = opcode == TVKOP_EH ? 4 : 2;
    uint32_t n = 0;
    if (f.payload().size() < head || !f.get(head - 2, 2, n) || f.payload().size() != head + n) {
        error = l_sizeWords(opcode, f.payload().size(), std::to_string(head) + " + its name length");
        return Describe::Malformed;
    }
    if (opcode == TVKOP_EH)
        f.u16("kind", 0);
    f.add("nameLength", json_number(n));
    // Here n counts bytes, and they are shown as hex; in l_formOverlay the length counts UTF-16
    // units instead.
    f.hex("name", head, n);
    return Describe::Done;
}

// The fixed 36 bytes are a u16 name length, the matrix from byte 2, two single bytes at 26 and 27
// and two u32 values at 28 and 32. The name follows with two bytes per unit, so a length of 5
// needs 36 + 10 = 46 bytes. No closing NUL is asked for.
Describe l_formOverlay(FieldReader& f, std::string& error) {
    uint32_t n = 0;
    if (f.payload().size() < TVK_Eg_NAME || !f.get(0, 2, n) || f.payload().size() != TVK_Eg_NAME + 2 * n) {
        error = l_sizeWords(TVKOP_Eg, f.payload().size(), "36 + 2 x its name length");
        return Describe::Malformed;
    }
    f.add("nameLength", json_number(n));
    f.xform("matrix", 2);
    f.u8("option", 26);
    f.u8("kind", 27);
    f.u32("value1", 28);
    f.u32("value2", 32);
    f.utf16("name", TVK_Eg_NAME, n);
    return Describe::Done;
}

// The fields of the fixed-size records, as data: name, kind, offset and, for texts,
// the count of UTF-16 units.
enum class Kind : uint8_t { U8, U16, I16, U32, F32, Xform, Utf16, Paper, LowNibble };
// One row of a table that l_field interprets; the offset counts from the start of the payload.
struct FieldLayout {
    const char* name;
    Kind kind;
    uint16_t offset;
    // Used for Kind::Utf16 alone; the other kinds have a width of their own and leave it at 0.
    uint16_t count = 0;
};
// The span does not own its rows. It may point at the tables below because they are constants at
// namespace scope and live as long as the program.
struct RecordFields {
    uint16_t opcode;
    std::span<const FieldLayout> fields;
};

constexpr FieldLayout kPageStoringInit[] = {{"firstPage", Kind::U16, TVK_F2_FIRSTPAGE},
                                            {"expectedCount", Kind::U16, TVK_F2_EXPECTED}};
constexpr FieldLayout kPageStoringStart[] = {
    {"page", Kind::U16, TVK_F1_PAGE},
    {"colorMode", Kind::U32, TVK_F1_COLORMODE},
    {"purpose", Kind::U32, TVK_F1_PURPOSE},
    {"specialMode", Kind::U32, TVK_F1_SPECIALMODE},
    {"specialModeValue", Kind::U16, TVK_F1_SPECIALVALUE},
    {"specialModeKind", Kind::U32, TVK_F1_SPECIALKIND},
};
constexpr FieldLayout kPage[] = {{"page", Kind::U16, 0}};
constexpr FieldLayout kStoredPage[] = {
    {"page", Kind::U16, TVK_EE00_PAGE},           {"kind", Kind::U32, TVK_EE00_KIND},
    {"matrix", Kind::Xform, TVK_EE00_MATRIX},     {"otherPage", Kind::U16, TVK_EE00_OTHERPAGE},
    {"colorMode", Kind::U32, TVK_EE00_COLORMODE}, {"secondParameter", Kind::U16, TVK_EE00_SECOND},
};
constexpr FieldLayout kStartPage[] = {
    {"colorArgument", Kind::U8, TVK_ED_COLORARG}, {"trayArgument", Kind::U8, TVK_ED_TRAYARG},
    {"paperArgument", Kind::U8, TVK_ED_PAPERARG}, {"paperWidth", Kind::F32, TVK_ED_WIDTH},
    {"paperLength", Kind::F32, TVK_ED_LENGTH},    {"paperDirection", Kind::U32, TVK_ED_DIRECTION},
};
// Shared by two opcodes, TVKOP_SETCOORDINATE and TVKOP_Aa, whose matrix starts at byte 0.
constexpr FieldLayout kMatrix[] = {{"matrix", Kind::Xform, 0}};
constexpr FieldLayout kColorMode[] = {{"colorMode", Kind::U16, TVK_E7_MODE},
                                      {"flag1289", Kind::U32, TVK_E7_FLAG1289}};
// The settings record: the system part's head and the private part's versions and model.
constexpr FieldLayout kDevmode[] = {
    {"deviceName", Kind::Utf16, 0, 32},
    {"specVersion", Kind::U16, 64},
    {"driverVersion", Kind::U16, 66},
    {"size", Kind::U16, 68},
    {"driverExtra", Kind::U16, 70},
    {"fields", Kind::U32, 72},
    {"copies", Kind::I16, 86},
    {"structVersion", Kind::U16, 220},
    {"privateDriverVersion", Kind::U16, 222},
    {"modelName", Kind::Utf16, 224, 32},
};
constexpr FieldLayout kPrinterData[] = {
    {"size", Kind::U16, 0}, {"structVersion", Kind::U16, 2}, {"driverVersion", Kind::U16, 4}};
// Client data: five UTF-16 texts at fixed places.
constexpr FieldLayout kClientData[] = {
    {"text1", Kind::Utf16, 0, 261},    {"text2", Kind::Utf16, 522, 261},  {"text3", Kind::Utf16, 1044, 16},
    {"text4", Kind::Utf16, 1076, 257}, {"text5", Kind::Utf16, 1590, 261},
};
constexpr FieldLayout kClosePrinter[] = {{"success", Kind::U32, 0}};
constexpr FieldLayout kAddressInfo[] = {{"destination", Kind::U16, 0}};
// The paper sub-record starts at 32 and the next field at 64. Those 32 bytes are what l_paper's
// fourteen u16 values (28 bytes) and its u32 flag (4 bytes) take up.
constexpr FieldLayout kFaxInfo[] = {
    {"reserved", Kind::U32, 0},
    {"faxDevice", Kind::U32, 4},
    {"sheetIsPage", Kind::U32, 8},
    {"sheetOn", Kind::U32, 12},
    {"sheetKind", Kind::U32, 16},
    {"destinations", Kind::U32, 20},
    {"repeatPerDestination", Kind::U32, 24},
    {"delayedSending", Kind::U32, 28},
    {"firstPaper", Kind::Paper, 32},
    {"firstPaperArgument", Kind::U32, 64},
    {"firstPaperWidth", Kind::F32, 68},
    {"firstPaperLength", Kind::F32, 72},
};
constexpr FieldLayout kSheetPaper[] = {{"paper", Kind::Paper, 0}};
// Both rows read the same byte: 0x23 gives value 35 and glyphCache 3.
constexpr FieldLayout kJobStart[] = {{"value", Kind::U8, 0}, {"glyphCache", Kind::LowNibble, 0}};
constexpr FieldLayout kKind[] = {{"kind", Kind::U8, 0}};
// The u16 follows the single byte directly, without padding, and so lies at an odd offset.
constexpr FieldLayout kPatternResolution[] = {{"kind", Kind::U8, 0}, {"dpi", Kind::U16, 1}};
constexpr FieldLayout kValue[] = {{"value", Kind::U8, 0}};
constexpr FieldLayout kOrientation[] = {{"across", Kind::U8, 0}};

// A row here takes effect only if its opcode is also in kFixedSizes, because l_fixedFields runs
// after that table's size check.
constexpr RecordFields kRecordFields[] = {
    {TVKOP_PAGESTORING_INIT, kPageStoringInit},
    {TVKOP_PAGESTORING_START, kPageStoringStart},
    {TVKOP_PAGESTORING_STOP, kPage},
    {TVKOP_OUTPUT_STORED_PAGE, kStoredPage},
    {TVKOP_STARTPAGE, kStartPage},
    {TVKOP_SETCOORDINATE, kMatrix},
    {TVKOP_Aa, kMatrix},
    {TVKOP_SETCOLORMODE, kColorMode},
    {TVKOP_DEVMODE, kDevmode},
    {TVKOP_PRINTERDATA, kPrinterData},
    {TVKOP_CLIENTDATA, kClientData},
    {TVKOP_CLOSEPRINTER, kClosePrinter},
    {TVKOP_GETADDRESSINFO, kAddressInfo},
    {TVKOP_FAXINFO, kFaxInfo},
    {TVKOP_SHEETPAPER, kSheetPaper},
    {TVKOP_EA, kJobStart},
    {TVKOP_EP, kKind},
    {TVKOP_FA, kPatternResolution},
    {TVKOP_FE, kValue},
    {TVKOP_FI, kOrientation},
};

// Turns one table row into one output field through the reader's method for its kind. Paper and
// LowNibble have no such method and are put together here.
void l_field(const FieldLayout& layout, FieldReader& f) {
    uint32_t v = 0;
    switch (layout.kind) {
        case Kind::U8:
            f.u8(layout.name, layout.offset);
            break;
        case Kind::U16:
            f.u16(layout.name, layout.offset);
            break;
        case Kind::I16:
            f.i16(layout.name, layout.offset);
            break;
        case Kind::U32:
            f.u32(layout.name, layout.offset);
            break;
        case Kind::F32:
            f.f32(layout.name, layout.offset);
            break;
        case Kind::Xform:
            f.xform(layout.name, layout.offset);
            break;
        case Kind::Utf16:
            f.utf16(layout.name, layout.offset, layout.count);
            break;
        case Kind::Paper:
            // The fit is tested before subspan, which has undefined behaviour when asked for bytes
            // beyond its span; a paper that does not fit marks the reader as failed instead.
            if (kav_fits(f.payload().size(), layout.offset, TVK_PAPER_SIZE))
                f.add(layout.name, l_paper(f.payload().subspan(layout.offset, TVK_PAPER_SIZE)));
            else
                f.ok = false;
            break;
        case Kind::LowNibble:
            // Reads without making a field, so that only the masked lower four bits are shown.
            if (f.get(layout.offset, 1, v))
                f.add(layout.name, json_number(v & 0x0F));
            break;
    }
}

// Fields of a record whose size has been checked.
void l_fixedFields(uint16_t opcode, FieldReader& f) {
    // Fields come out in the order of the table's rows. An opcode without a row adds nothing,
    // which is no error.
    for (const RecordFields& record : kRecordFields)
        if (record.opcode == opcode)
            for (const FieldLayout& layout : record.fields)
                l_field(layout, f);
}

} // namespace

// Tries the fixed sizes first, then the variable decoders. NotMine leaves out and error untouched,
// so another decoder can be asked; Malformed comes with a text in error, and out may then already
// hold some fields.
Describe describe_control_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                                 std::string& error) {
    FieldReader f(payload, out);
    for (const FixedSize& fixed : kFixedSizes) {
        if (fixed.opcode != opcode)
            continue;
        if (payload.size() != fixed.size) {
            error = l_sizeWords(opcode, payload.size(), std::to_string(fixed.size));
            return Describe::Malformed;
        }
        // The size is known to be right here, and the offsets in the field tables depend on that.
        l_fixedFields(opcode, f);
        return Describe::Done;
    }
    switch (opcode) {
        case TVKOP_OPEN:
        case TVKOP_DOCNAME:
            return l_documentName(opcode, f, error);
        case TVKOP_JCLHEADERS:
            return l_jclHeaders(f, error);
        case TVKOP_OVDATA:
        case TVKOP_EXTOVDATA:
        case TVKOP_JCIDS:
            return l_counted(opcode, f, error);
        case TVKOP_ADDRESSINFO:
            return l_addressInfo(f, error);
        case TVKOP_EE:
        case TVKOP_EH:
            return l_formName(opcode, f, error);
        case TVKOP_Eg:
            return l_formOverlay(f, error);
        // Reached only by opcodes that are neither in kFixedSizes nor in a case above.
        default:
            return Describe::NotMine;
    }
}

} // namespace kavstream
