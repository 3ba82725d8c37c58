// The parse table: 124 rows in the order of the search, then the end row (opcode 0).
// Letter opcodes carry their first letter in the low byte; the offset lists name the
// payload fields that hold the offset of a variable part, taken from the layouts of
// include/drawing_records.h.
#include "drawing_records.h"
#include "output/kelpo_output.h"
#include "parser/parse_handlers.h"

namespace {

// A row of a letter opcode. A drawing record's offset list names the offset fields of
// its layout's counted parts, in the layout's order, which the common reading resolves.
constexpr PARSETABLE l_row(const char (&m)[3], ParseHandler parse, TVKOutputOperation output) {
    // The row starts with no offsets, and the loop below appends them. Case matters in the opcode:
    // "AB" gives 0x4241 and "Ab" gives 0x6241, two separate rows. The mnemonic holds the same two
    // letters and a closing zero.
    PARSETABLE row{tvk_letter_opcode(m[0], m[1]), {m[0], m[1], 0}, parse, output, 0, {}};
    // A negative index means that the opcode has no drawing layout.
    const int record = tvkdraw::tvk_drawing_index(row.wOpcode);
    // Must come before the layout look-up, which would otherwise use a negative index. Such a row
    // keeps cOffsets at 0, so it names no field to resolve.
    if (record < 0)
        return row;
    // This runs while the table is built at compile time, so a bad index or a null layout pointer
    // stops the build instead of failing in a job.
    const TvkLayout& layout = *tvkdraw::kTvkDrawingRecords[record].layout;
    // Only counted parts add an entry, so a position in abOffsets need not equal the part's index:
    // with parts counted, uncounted, counted, the two offsets land in entries 0 and 1 and cOffsets
    // ends at 2. The post-increment uses the old count as the slot and leaves the new count
    // behind. An entry is one byte, so a payload offset listed here has to be below 256.
    for (size_t i = 0; i < layout.partCount(); ++i)
        if (tvkdraw::tvk_part_counted(layout.parts[i]))
            row.abOffsets[row.cOffsets++] = BYTE(tvk_field_offset(layout, layout.parts[i].offset));
    // Only the first cOffsets entries of abOffsets have meaning; the rest stay zero, which is not
    // to be read as a field at offset 0.
    return row;
}

// A row whose handler reads the record's parts into blocks of their own (images and
// raster patterns): no offset is resolved in the record.
constexpr PARSETABLE l_ownParts(const char (&m)[3], ParseHandler parse, TVKOutputOperation output) {
    // The layout is not consulted at all, so cOffsets is 0 even if the record's layout has counted
    // parts. Moving one of these rows to l_row would list those parts' offsets in the row.
    return {tvk_letter_opcode(m[0], m[1]), {m[0], m[1], 0}, parse, output, 0, {}};
}

// l_row appends at most one offset for each part of a layout, so a layout of the greatest size
// still fits abOffsets.
static_assert(TVK_MAX_LAYOUT_PARTS <= TVKOBJ_MAX_PARTS);

} // namespace

// constinit has the table built at compile time, so it is complete before any code of the program
// can search it. Control rows follow the letter rows' byte order: 0xFEFF has the mnemonic FF FE,
// low byte first. Rows 89 and 90 have a low byte of zero, so their mnemonics look empty when read
// as C strings. A null output means the row offers its handler no output operation; a null
// handler, as for "EG", makes the parser skip the payload and carry on. A new row needs
// PARSETABLE_ROWS raised with it.
constinit const PARSETABLE ParseTable[PARSETABLE_ROWS + 1] = {
    /*   1 */ l_row("FF", ParseSetCureDrawMode, SetCureDrawMode),
    /*   2 */ l_row("AI", ParseSetStroke, SetStroke),
    /*   3 */ l_row("AB", ParseClipBox, OutClipBox),
    /*   4 */ l_row("Ab", ParseClipBoxF, OutClipBoxF),
    /*   5 */ l_row("AC", ParseClip, OutClip),
    /*   6 */ l_row("AD", ParseLineWidth, OutLineWidth),
    /*   7 */ l_row("Ad", ParseLineWidthF, OutLineWidthF),
    /*   8 */ l_row("AE", ParseLineCap, OutLineCap),
    /*   9 */ l_row("AF", ParseLineJoin, OutLineJoin),
    /*  10 */ l_row("AG", ParseLineMiter, OutLineMiter),
    /*  11 */ l_row("Ag", ParseLineMiterF, OutLineMiterF),
    /*  12 */ l_row("AH", ParseLineStyle, OutLineStyle),
    /*  13 */ l_row("Ah", ParseLineStyleF, OutLineStyleF),
    /*  14 */ l_row("AJ", ParseFillMode, OutFillMode),
    /*  15 */ l_row("AK", ParseDrawMode, OutDrawMode),
    /*  16 */ l_row("AL", ParseRopMode, OutRopMode),
    /*  17 */ l_row("AR", ParseInitClip, OutInitClip),
    /*  18 */ l_row("BA", ParseNewPath, OutNewPath),
    /*  19 */ l_row("BB", ParseMoveTo, OutMoveTo),
    /*  20 */ l_row("Bb", ParseMoveToF, OutMoveToF),
    /*  21 */ l_row("BC", ParseClosePath, OutClosePath),
    /*  22 */ l_row("BD", ParseDrawPath, OutDrawPath),
    /*  23 */ l_row("B0", ParseLineToV, OutLineToV),
    /*  24 */ l_row("BP", ParseLineTo, OutLineTo),
    /*  25 */ l_row("Bp", ParseLineToF, OutLineToF),
    /*  26 */ l_row("BU", ParseCurveTo, OutCurveTo),
    /*  27 */ l_row("Bu", ParseCurveToF, OutCurveToF),
    /*  28 */ l_row("BV", ParseBox, OutBox),
    /*  29 */ l_row("Bv", ParseBoxF, OutBoxF),
    /*  30 */ l_row("CC", ParseDrawEllipse, OutDrawEllipse),
    /*  31 */ l_row("Cc", ParseDrawEllipseF, OutDrawEllipseF),
    /*  32 */ l_row("CG", ParseDrawBox, OutDrawBox),
    /*  33 */ l_row("Cg", ParseDrawBoxF, OutDrawBoxF),
    /*  34 */ l_row("CP", ParseDrawImageMask, OutDrawImageMask),
    /*  35 */ l_row("Cp", ParseDrawImageMaskF, OutDrawImageMaskF),
    /*  36 */ l_row("DA", ParseFont, OutFont),
    /*  37 */ l_row("DB", ParseFontScale, OutFontScale),
    /*  38 */ l_row("Db", ParseFontScaleF, OutFontScaleF),
    /*  39 */ l_row("DC", ParseDrawStringA, OutDrawStringA),
    /*  40 */ l_row("Dc", ParseDrawStringAF, OutDrawStringAF),
    /*  41 */ l_row("DD", ParseDrawStringB, OutDrawStringB),
    /*  42 */ l_row("Dd", ParseDrawStringBF, OutDrawStringBF),
    /*  43 */ l_row("DE", ParseDrawDataA, OutDrawDataA),
    /*  44 */ l_row("De", ParseDrawDataAF, OutDrawDataAF),
    /*  45 */ l_row("DF", ParseDrawDataB, OutDrawDataB),
    /*  46 */ l_row("Df", ParseDrawDataBF, OutDrawDataBF),
    /*  47 */ l_row("DL", ParseDownLoadFontB, OutDownLoadFontB),
    /*  48 */ l_row("DM", ParseShowFontB, OutShowFontB),
    /*  49 */ l_row("Dm", ParseShowFontBF, OutShowFontBF),
    /*  50 */ l_row("DN", ParseMoveFontB, OutMoveFontB),
    /*  51 */ l_row("DH", ParseDownLoadFont, OutDownLoadFont),
    /*  52 */ l_row("DI", ParseShowFont, OutShowFont),
    /*  53 */ l_row("Di", ParseShowFontF, OutShowFontF),
    /*  54 */ l_row("DJ", ParseMoveFont, OutMoveFont),
    /*  55 */ l_row("EA", ParseStartJob, OutStartJob),
    /*  56 */ l_row("EB", ParseEndJob, OutEndJob),
    /*  57 */ l_row("FC", ParseSkipNewSection, nullptr),
    /*  58 */ l_row("FE", ParseUnchargedShowPage, OutUnchargedShowPage),
    /*  59 */ l_row("EP", ParseTimeOut, OutTimeOut),
    /*  60 */ l_row("AM", ParseSolidColor, OutSolidColor),
    /*  61 */ l_row("AN", ParseHatchPattern, OutHatchPattern),
    /*  62 */ l_row("An", ParseHatchPatternF, OutHatchPatternF),
    /*  63 */ l_row("AO", ParseMaskPattern, OutMaskPattern),
    /*  64 */ l_row("Ao", ParseMaskPatternF, OutMaskPatternF),
    /*  65 */ l_ownParts("AP", ParseRasterPattern, OutRasterPattern),
    /*  66 */ l_ownParts("Ap", ParseRasterPatternF, OutRasterPatternF),
    /*  67 */ l_row("AQ", ParseBackColor, OutBackColor),
    /*  68 */ l_row("FA", ParsePatternRes, OutPatternRes),
    /*  69 */ l_row("Fa", ParsePatternResF, OutPatternResF),
    /*  70 */ l_ownParts("CQ", ParseDrawImage, OutDrawImage),
    /*  71 */ l_ownParts("Cq", ParseDrawImageF, OutDrawImageF),
    /*  72 */ {0xFEFF, "\xFF\xFE", ParsePaperSize, OutPaperSize, 0, {}},
    /*  73 */ {0xFDFF, "\xFF\xFD", ParseGeoXform, OutGeoXform, 0, {}},
    /*  74 */ {0xFCFF, "\xFF\xFC", ParseDevMode, nullptr, 0, {}},
    /*  75 */ {0xFBFF, "\xFF\xFB", ParseSetDocName, nullptr, 0, {}},
    /*  76 */ {0xFAFF, "\xFF\xFA", ParseImageLinkStart, nullptr, 0, {}},
    /*  77 */ {0xF9FF, "\xFF\xF9", ParseImageLinkStart, nullptr, 0, {}},
    /*  78 */ {0xDBFF, "\xFF\xDB", ParsePrinterData, nullptr, 0, {}},
    /*  79 */ {0xF8FF, "\xFF\xF8", ParseBeginStamp, nullptr, 0, {}},
    /*  80 */ {0xF7FF, "\xFF\xF7", ParseEndStamp, nullptr, 0, {}},
    /*  81 */ l_row("Aa", ParseCoordF, OutCoordF),
    /*  82 */ {0xF6FF, "\xFF\xF6", Parse_ctrl_enable, nullptr, 0, {}},
    /*  83 */ {0xF5FF, "\xFF\xF5", Parse_ctrl_disable, nullptr, 0, {}},
    /*  84 */ {0xF4FF, "\xFF\xF4", Parse_ctrl_open, nullptr, 0, {}},
    /*  85 */ {0xF3FF, "\xFF\xF3", Parse_ctrl_close, nullptr, 0, {}},
    /*  86 */ {0xF2FF, "\xFF\xF2", Parse_ctrl_pageStoring_init, nullptr, 0, {}},
    /*  87 */ {0xF1FF, "\xFF\xF1", Parse_ctrl_pageStoring_start, nullptr, 0, {}},
    /*  88 */ {0xF0FF, "\xFF\xF0", Parse_ctrl_pageStoring_stop, nullptr, 0, {}},
    /*  89 */ {0xEF00, "\x00\xEF", Parse_ctrl_pageStoring_dispose, nullptr, 0, {}},
    /*  90 */ {0xEE00, "\x00\xEE", Parse_ctrl_output_aStoredPage, nullptr, 0, {}},
    /*  91 */ {0xDEFF, "\xFF\xDE", Parse_ctrl_form_spool_on, nullptr, 0, {}},
    /*  92 */ {0xDDFF, "\xFF\xDD", Parse_ctrl_form_spool_off, nullptr, 0, {}},
    /*  93 */ {0xDCFF, "\xFF\xDC", Parse_ctrl_startjob, nullptr, 0, {}},
    /*  94 */ {0xE7FF, "\xFF\xE7", Parse_ctrl_SetColorMode, OutSetColorMode, 0, {}},
    /*  95 */ {0xEDFF, "\xFF\xED", Parse_ctrl_startpage, Out_ctrl_startpage, 0, {}},
    /*  96 */ {0xECFF, "\xFF\xEC", Parse_ctrl_setcoordinate, Out_ctrl_setcoordinate, 0, {}},
    /*  97 */ {0xEBFF, "\xFF\xEB", Parse_ctrl_showpage, nullptr, 0, {}},
    /*  98 */ {0xEAFF, "\xFF\xEA", Parse_ctrl_endpage, nullptr, 0, {}},
    /*  99 */ l_row("EE", ParseFormRegisterBegin, OutFormRegisterBegin),
    /* 100 */ l_row("EF", ParseFormRegisterEnd, nullptr),
    /* 101 */ l_row("EG", nullptr, nullptr),
    /* 102 */ l_row("Eg", ParseFormOverlayF, OutFormOverlayF),
    /* 103 */ l_row("EH", ParseFormDeclaration, OutFormDeclaration),
    /* 104 */ {0xE6FF, "\xFF\xE6", Parse_ctrl_OpenPrinter, nullptr, 0, {}},
    /* 105 */ {0xE5FF, "\xFF\xE5", Parse_ctrl_ClosePrinter, nullptr, 0, {}},
    /* 106 */ {0xE4FF, "\xFF\xE4", Parse_ctrl_GetAddressInfo, nullptr, 0, {}},
    /* 107 */ {0xDAFF, "\xFF\xDA", Parse_ctrl_CloseFaxHeader, nullptr, 0, {}},
    /* 108 */ {0xE3FF, "\xFF\xE3", Parse_ctrl_SendSheetUser, nullptr, 0, {}},
    /* 109 */ {0xE2FF, "\xFF\xE2", Parse_ctrl_SendSheetDefault, nullptr, 0, {}},
    /* 110 */ {0xE1FF, "\xFF\xE1", Parse_ctrl_SendSheetString, nullptr, 0, {}},
    /* 111 */ {0xDFFF, "\xFF\xDF", Parse_ctrl_SetFaxInfo, nullptr, 0, {}},
    /* 112 */ {0xE0FF, "\xFF\xE0", Parse_ctrl_SetSheetPaper, nullptr, 0, {}},
    /* 113 */ l_row("FI", ParseInformOrient, OutInformOrient),
    /* 114 */ {0xD9FF, "\xFF\xD9", Parse_ctrl_CreateAddressInfo, nullptr, 0, {}},
    /* 115 */ {0xD7FF, "\xFF\xD7", Parse_ctrl_setJCLHeaders, nullptr, 0, {}},
    /* 116 */ {0xD6FF, "\xFF\xD6", ParseJobInfo, nullptr, 0, {}},
    /* 117 */ {0xD5FF, "\xFF\xD5", ParseLayoutInfo, nullptr, 0, {}},
    /* 118 */ {0xD4FF, "\xFF\xD4", ParsePageCtrl, nullptr, 0, {}},
    /* 119 */ {0xD3FF, "\xFF\xD3", Parse_ctrl_ChangeToTmpFile, nullptr, 0, {}},
    /* 120 */ {0xD2FF, "\xFF\xD2", Parse_ctrl_StopToTmpFile, nullptr, 0, {}},
    /* 121 */ {0xD1FF, "\xFF\xD1", Parse_SetOVData, nullptr, 0, {}},
    /* 122 */ {0xCEFF, "\xFF\xCE", Parse_SetExtOVData, nullptr, 0, {}},
    /* 123 */ {0xD0FF, "\xFF\xD0", Parse_SetClientData, nullptr, 0, {}},
    /* 124 */ {0xCFFF, "\xFF\xCF", Parse_SetJCIDs, nullptr, 0, {}},
    {0, "", nullptr, nullptr, 0, {}},
};

namespace {

// Row number + 1 of every opcode (0: none), made once from the table, so that a record
// costs one look-up instead of a search through the rows in front of its own. The first
// row of an opcode wins, as in the search.
struct RowIndex {
    // One byte for each value a WORD can take, 64 KiB in all, so any opcode can index it without a
    // range check. The zero fill is what marks the opcodes that have no row.
    uint8_t rows[0x10000] = {};
    // Needs only ParseTable, which is constant-initialized, so the order in which sources are
    // initialized does not matter.
    RowIndex() {
        // Row number + 1 has to fit a byte with 0 kept free for "none". With 124 rows the largest
        // stored value is 124.
        static_assert(PARSETABLE_ROWS < 0xFF);
        // Runs from row index 123 down to 0, because the last write to an entry stays: if indexes
        // 10 and 50 shared an opcode, 50 would be written first and then replaced by 10. The test
        // compares before it decrements, so the unsigned counter never enters the body wrapped
        // around. The end row at index 124 is left out.
        for (unsigned i = PARSETABLE_ROWS; i-- > 0;)
            rows[ParseTable[i].wOpcode] = uint8_t(i + 1);
        // Opcode 0 belongs to the end row, so it must find nothing, even if a row in front of the
        // end row were left zero-filled.
        rows[0] = 0;
    }
};

} // namespace

// The parser calls this for every header it reads. NULL fails the job and ends the parse loop,
// which differs from a row with a null handler, whose record is accepted and its payload dropped.
const PARSETABLE* ParseTable_Find(WORD opcode) {
    // Built on the first call and only read afterwards. The language makes this first construction
    // happen once even when several threads arrive together, so callers need no lock.
    static const RowIndex index;
    // A WORD cannot exceed 0xFFFF, the last index of the array, so an opcode straight from the
    // stream is a valid index.
    const uint8_t row = index.rows[opcode];
    // Takes back the 1 added when the index was made: "AB" is the third row, so 3 is stored and
    // &ParseTable[2] is returned. The pointer leads into the static table, so it stays valid for
    // the life of the program and is not the caller's to free.
    return row == 0 ? nullptr : &ParseTable[row - 1];
}
