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
// The entry size counts per address entry after the 1442-byte header, so l_addressInfo expects at
// least 1442 + 2 x 742 = 2926 bytes for a count of 2.
constexpr size_t kFaxEntrySize = 742;
// The count follows directly on the magic, which fills bytes 0 to 15 as eight UTF-16 units.
constexpr size_t kFaxCountOffset = 16;
// Client data: five UTF-16 texts at fixed places (offset, characters).
struct TextField {
    const char* name;
    // The offset is in bytes but the length in UTF-16 units, so a text ends at offset + 2 x chars.
    size_t offset, chars;
};
// The texts lie end to end: 261 units take 522 bytes, so text2 starts at 522, and text5 ends at
// 1590 + 522 = 2112. A change to one length moves every offset after it.
constexpr TextField kClientTexts[] = {
    {"text1", 0, 261}, {"text2", 522, 261}, {"text3", 1044, 16}, {"text4", 1076, 257}, {"text5", 1590, 261},
};

// The expected layout comes as text rather than a number, so that the decoders can pass a formula
// or a range as well as a plain size.
std::string l_sizeWords(uint16_t opcode, size_t size, const std::string& expected) {
    return "payload of " + opcode_name(opcode) + " is " + std::to_string(size) + " bytes, the record has " +
           expected;
}

// Fixed payload sizes; variable records are checked by their decoders.
struct FixedSize {
    uint16_t opcode;
    uint32_t size;
};
// describe_control_record searches this table before its switch, so an opcode listed here never
// reaches a variable decoder. A size of 0 means that the record must have no payload at all. A
// record added with a size above 0 also needs a case in l_fixedFields, or it is accepted without
// any field being reported.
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
    // The order of the names is the layout: name i labels the 16-bit value at byte 2 x i, so
    // leftMargin, at index 9, is read from byte 18.
    static const char* const names[] = {"paperId",    "width",       "length",    "printableWidth",
                                        "printableLength", "leftOffset", "topOffset", "zero1",
                                        "zero2",      "leftMargin",  "rightMargin", "topMargin",
                                        "bottomMargin", "zero3"};
    std::string json = "{";
    for (size_t i = 0; i < 14; ++i) {
        uint16_t v = 0;
        kav_get_u16le(bytes, 2 * i, &v);
        json += std::string(i ? ", \"" : "\"") + names[i] + "\": " + json_number(v);
    }
    // The flag is a 32-bit value and so stays outside the loop over the 16-bit ones. Neither read
    // is checked here; the callers pass bytes of a record whose total size has already been
    // matched.
    uint32_t flag = 0;
    kav_get_u32le(bytes, TVK_PAPER_FLAG, &flag);
    return json + ", \"flag\": " + json_number(flag) + "}";
}

// A name of 0xF4FF or 0xFBFF: UTF-16 with its NUL, at most 260 characters.
Describe l_documentName(uint16_t opcode, FieldReader& f, std::string& error) {
    const auto payload = f.payload();
    // Starts non-zero so that a last character that was not read cannot pass for the closing NUL.
    uint16_t last = 1;
    // The size tests come first because the offset size - 2 would wrap for a payload under 2
    // bytes. The upper limit is 2 x (260 + 1) = 522 bytes, the NUL included.
    if (payload.size() < 2 || payload.size() % 2 != 0 || payload.size() > 2 * (TVK_DOCNAME_MAX_CHARS + 1) ||
        !kav_get_u16le(payload, payload.size() - 2, &last) || last != 0) {
        error = l_sizeWords(opcode, payload.size(),
                            "an even count of 2 to 522 bytes ending in a NUL character");
        return Describe::Malformed;
    }
    // The count includes the closing NUL, which json_utf16 drops. It stops at the first NUL, so
    // one inside the name shortens the text reported.
    f.utf16("name", 0, payload.size() / 2);
    return Describe::Done;
}

// The payload is a 16-byte head, then count entries of entrySize bytes, then one u32 per entry in
// a separate table at the end. Each entry opens with the u32 length of its text. The total must
// match exactly: 2 entries of 12 bytes need (12 + 4) x 2 + 16 = 48 bytes.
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
    // A computed size of 0 is refused as no valid layout. An entry must hold at least its own
    // 4-byte length, since the loop below subtracts 4 from the unsigned entry size and a smaller
    // one would wrap to a huge limit. With no entries the loop does not run, so the entry size may
    // then be anything.
    if (size == 0 || size != payload.size() || (count != 0 && entrySize < 4)) {
        error = l_sizeWords(TVKOP_JCLHEADERS, payload.size(),
                            "(entry size + 4) x count + 16 with count " + std::to_string(count) +
                                " and entry size " + std::to_string(entrySize));
        return Describe::Malformed;
    }
    f.add("count", json_number(count));
    f.add("entrySize", json_number(entrySize));
    std::string heads = "[";
    // The trailing table starts after the last entry: with 2 entries of 12 bytes at 16 + 24 = 40.
    // The count is widened to size_t before it is multiplied.
    const size_t positions = TVK_JCL_ENTRIES + size_t(count) * entrySize;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0, position = 0;
        const size_t entry = TVK_JCL_ENTRIES + size_t(i) * entrySize;
        f.get(entry, 4, length);
        f.get(positions + 4 * size_t(i), 4, position);
        // The text shares its entry with the length field, so an entry of 12 bytes holds at most 8
        // bytes of text. On failure count and entrySize have already been reported, but the list
        // of heads has not.
        if (length > entrySize - 4) {
            error = "head " + std::to_string(i) + " of D7FF has " + std::to_string(length) +
                    " bytes of text in an entry of " + std::to_string(entrySize);
            return Describe::Malformed;
        }
        heads += std::string(i ? ", " : "") + "{\"length\": " + json_number(length) +
                 ", \"placeholder\": " + json_number(position) + "}";
    }
    f.add("heads", heads + "]");
    return Describe::Done;
}

// u32 n, then n bytes (0xD1FF, 0xCEFF, 0xCFFF).
Describe l_counted(uint16_t opcode, FieldReader& f, std::string& error) {
    // Stays 0 when the payload is too short to hold a count, and the error text then names a count
    // of 0.
    uint32_t n = 0;
    if (f.payload().size() < TVK_COUNTED_HEAD_SIZE || !f.get(0, 4, n) ||
        uint64_t(n) + TVK_COUNTED_HEAD_SIZE != f.payload().size()) {
        error = l_sizeWords(opcode, f.payload().size(), "4 + its count (" + std::to_string(n) + ")");
        return Describe::Malformed;
    }
    f.add("size", json_number(n));
    return Describe::Done;
}

// The header and the count are checked, and the payload may be longer than the entries need. The
// entries themselves are not reported, nor is the magic compared with a known value.
Describe l_addressInfo(FieldReader& f, std::string& error) {
    const auto payload = f.payload();
    uint32_t count = 0;
    // The header size is tested before the count is read, and the count before it is used for the
    // second size test; the order of the three conditions matters.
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
    // The name length is the last u16 of the head in both records, hence the read at head - 2. An
    // EH record with a 3-byte name is 4 + 3 = 7 bytes long.
    const size_t head = opcode == TVKOP_EH ? 4 : 2;
    uint32_t n = 0;
    if (f.payload().size() < head || !f.get(head - 2, 2, n) || f.payload().size() != head + n) {
        error = l_sizeWords(opcode, f.payload().size(), std::to_string(head) + " + its name length");
        return Describe::Malformed;
    }
    // The leading u16 of EH is reported as it stands; a value other than 1 does not make the
    // record malformed.
    if (opcode == TVKOP_EH)
        f.u16("kind", 0);
    f.add("length", json_number(n));
    // The length counts bytes here, and the name is given as hex digits rather than decoded as
    // text.
    f.hex("name", head, n);
    return Describe::Done;
}

// The name length counts UTF-16 units, so a name of 5 makes a payload of 36 + 10 = 46 bytes. The
// size must match exactly before any field is reported.
Describe l_formOverlay(FieldReader& f, std::string& error) {
    uint32_t n = 0;
    if (f.payload().size() < TVK_Eg_NAME || !f.get(0, 2, n) || f.payload().size() != TVK_Eg_NAME + 2 * n) {
        error = l_sizeWords(TVKOP_Eg, f.payload().size(), "36 + 2 x its name length");
        return Describe::Malformed;
    }
    f.add("length", json_number(n));
    // Six 4-byte floats fill bytes 2 to 25, which puts the option byte at 26 without padding.
    f.xform("matrix", 2);
    f.u8("option", 26);
    f.u8("kind", 27);
    f.u32("value1", 28);
    f.u32("value2", 32);
    f.utf16("name", TVK_Eg_NAME, n);
    return Describe::Done;
}

// Fields of the records whose size has been checked.
void l_fixedFields(uint16_t opcode, FieldReader& f) {
    switch (opcode) {
        case TVKOP_PAGESTORING_INIT:
            f.u16("firstPage", TVK_F2_FIRSTPAGE);
            f.u16("expectedCount", TVK_F2_EXPECTED);
            break;
        case TVKOP_PAGESTORING_START:
            f.u16("page", TVK_F1_PAGE);
            f.u32("colorMode", TVK_F1_COLORMODE);
            f.u32("purpose", TVK_F1_PURPOSE);
            f.u32("specialMode", TVK_F1_SPECIALMODE);
            f.u16("specialModeValue", TVK_F1_SPECIALVALUE);
            f.u32("specialModeKind", TVK_F1_SPECIALKIND);
            break;
        case TVKOP_PAGESTORING_STOP:
            f.u16("page", 0);
            break;
        case TVKOP_OUTPUT_STORED_PAGE:
            f.u16("page", TVK_EE00_PAGE);
            f.u32("kind", TVK_EE00_KIND);
            f.xform("matrix", TVK_EE00_MATRIX);
            f.u16("otherPage", TVK_EE00_OTHERPAGE);
            f.u32("colorMode", TVK_EE00_COLORMODE);
            f.u16("secondParameter", TVK_EE00_SECOND);
            break;
        case TVKOP_STARTPAGE:
            f.u8("colorArgument", TVK_ED_COLORARG);
            f.u8("trayArgument", TVK_ED_TRAYARG);
            f.u8("paperArgument", TVK_ED_PAPERARG);
            f.f32("paperWidth", TVK_ED_WIDTH);
            f.f32("paperLength", TVK_ED_LENGTH);
            f.u32("paperDirection", TVK_ED_DIRECTION);
            break;
        case TVKOP_SETCOORDINATE:
        case TVKOP_Aa:
            f.xform("matrix", 0);
            break;
        case TVKOP_SETCOLORMODE:
            f.u16("colorMode", TVK_E7_MODE);
            f.u32("flag1289", TVK_E7_FLAG1289);
            break;
        case TVKOP_DEVMODE:
            // The offsets up to copies are those of the Windows DEVMODEW structure, whose 220
            // public bytes end where structVersion begins; the fields from there on belong to the
            // driver's private part.
            f.utf16("deviceName", 0, 32);
            f.u16("specVersion", 64);
            f.u16("driverVersion", 66);
            f.u16("size", 68);
            f.u16("driverExtra", 70);
            f.u32("fields", 72);
            f.i16("copies", 86);
            f.u16("structVersion", 220);
            f.u16("privateDriverVersion", 222);
            f.utf16("modelName", 224, 32);
            break;
        case TVKOP_PRINTERDATA:
            f.u16("size", 0);
            f.u16("structVersion", 2);
            f.u16("driverVersion", 4);
            break;
        case TVKOP_CLIENTDATA:
            for (const TextField& t : kClientTexts)
                f.utf16(t.name, t.offset, t.chars);
            break;
        case TVKOP_CLOSEPRINTER:
            f.u32("success", 0);
            break;
        case TVKOP_GETADDRESSINFO:
            f.u16("destination", 0);
            break;
        case TVKOP_FAXINFO:
            f.u32("reserved", 0);
            f.u32("faxDevice", 4);
            f.u32("sheetIsPage", 8);
            f.u32("sheetOn", 12);
            f.u32("sheetKind", 16);
            f.u32("destinations", 20);
            f.u32("repeatPerDestination", 24);
            f.u32("delayedSending", 28);
            // The subspan needs the size check made before: std::span does not test its bounds,
            // and a range past the end is undefined behaviour.
            f.add("firstPaper", l_paper(f.payload().subspan(32, TVK_PAPER_SIZE)));
            f.u32("firstPaperArgument", 64);
            f.f32("firstPaperWidth", 68);
            f.f32("firstPaperLength", 72);
            break;
        case TVKOP_SHEETPAPER:
            f.add("paper", l_paper(f.payload()));
            break;
        case TVKOP_EA: {
            const uint8_t v = f.u8("value", 0);
            // The low four bits are also shown by themselves: 0x35 gives value 53 and glyphCache
            // 5.
            f.add("glyphCache", json_number(v & 0x0F));
            break;
        }
        case TVKOP_EP:
            f.u8("kind", 0);
            break;
        case TVKOP_FA:
            f.u8("kind", 0);
            // The 16-bit value follows the kind byte directly, in bytes 1 and 2.
            f.u16("dpi", 1);
            break;
        case TVKOP_FE:
            f.u8("value", 0);
            break;
        case TVKOP_FI:
            f.u8("across", 0);
            break;
        default:
            break;
    }
}

} // namespace

// Fixed records are settled by the table alone; the others go to a decoder that derives the
// expected size from counts in the payload. The error text is set for Malformed and left as it was
// for Done and NotMine.
Describe describe_control_record(uint16_t opcode, std::span<const uint8_t> payload, Fields& out,
                                 std::string& error) {
    FieldReader f(payload, out);
    for (const FixedSize& fixed : kFixedSizes) {
        if (fixed.opcode != opcode)
            continue;
        // A longer payload is refused as well as a shorter one, and in both cases before any field
        // is added.
        if (payload.size() != fixed.size) {
            error = l_sizeWords(opcode, payload.size(), std::to_string(fixed.size));
            return Describe::Malformed;
        }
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
        default:
            // Tells the caller that the opcode is none of this decoder's, which is different from
            // a record that is known but broken.
            return Describe::NotMine;
    }
}

} // namespace kavstream
