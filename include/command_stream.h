// The command stream between the graphics library and the spooler-side library: the
// framing of its objects and the opcodes of the control records and of the job-level
// letter records. docs/command-stream.md describes the format.
#pragma once

#include <cstddef>
#include <cstdint>

// Every object: u16 opcode, u32 payload length (both little-endian), then the payload.
#define TVK_HEADER_SIZE 6u

// A letter object: the class letter in the low byte, the operation letter in the high
// byte, so that the two letters appear in the stream in reading order.
constexpr uint16_t tvk_letter_opcode(char cls, char op) {
    return uint16_t(uint8_t(cls) | (uint16_t(uint8_t(op)) << 8));
}
// A control object 0xXXFF: the byte 0xFF, then the control code.
constexpr uint16_t tvk_control_opcode(uint8_t code) {
    return uint16_t(0x00FFu | (uint16_t(code) << 8));
}
constexpr bool tvk_is_control_opcode(uint16_t opcode) {
    return (opcode & 0xFFu) == 0xFFu;
}

// Control records.
#define TVKOP_ENABLE 0xF6FFu
#define TVKOP_DISABLE 0xF5FFu
#define TVKOP_OPEN 0xF4FFu
#define TVKOP_CLOSE 0xF3FFu
#define TVKOP_PAGESTORING_INIT 0xF2FFu
#define TVKOP_PAGESTORING_START 0xF1FFu
#define TVKOP_PAGESTORING_STOP 0xF0FFu
#define TVKOP_PAGESTORING_DISPOSE 0xEF00u
#define TVKOP_OUTPUT_STORED_PAGE 0xEE00u
#define TVKOP_STARTPAGE 0xEDFFu
#define TVKOP_SETCOORDINATE 0xECFFu
#define TVKOP_SHOWPAGE 0xEBFFu
#define TVKOP_ENDPAGE 0xEAFFu
#define TVKOP_SETCOLORMODE 0xE7FFu
#define TVKOP_STARTJOB 0xDCFFu
#define TVKOP_DEVMODE 0xFCFFu
#define TVKOP_DOCNAME 0xFBFFu
#define TVKOP_IMAGELINK_START 0xFAFFu
#define TVKOP_IMAGELINK_END 0xF9FFu
#define TVKOP_STAMP_ON 0xF8FFu
#define TVKOP_STAMP_OFF 0xF7FFu
#define TVKOP_PRINTERDATA 0xDBFFu
#define TVKOP_JOBINFO 0xD6FFu
#define TVKOP_LAYOUTINFO 0xD5FFu
#define TVKOP_PAGECONTROL 0xD4FFu
#define TVKOP_CLIENTDATA 0xD0FFu
#define TVKOP_JCLHEADERS 0xD7FFu
#define TVKOP_OVDATA 0xD1FFu
#define TVKOP_EXTOVDATA 0xCEFFu
#define TVKOP_JCIDS 0xCFFFu
#define TVKOP_FORMREGISTER_SPOOL 0xDEFFu
#define TVKOP_FORMREGISTER_STOP 0xDDFFu
#define TVKOP_TMPFILE_SPOOL 0xD3FFu
#define TVKOP_TMPFILE_STOP 0xD2FFu
#define TVKOP_OPENPRINTER 0xE6FFu
#define TVKOP_CLOSEPRINTER 0xE5FFu
#define TVKOP_CLOSEFAXHEADER 0xDAFFu
#define TVKOP_GETADDRESSINFO 0xE4FFu
#define TVKOP_SENDSHEET_USERFORM 0xE3FFu
#define TVKOP_SENDSHEET_DEFAULT 0xE2FFu
#define TVKOP_SENDSHEET_STRING 0xE1FFu
#define TVKOP_FAXINFO 0xDFFFu
#define TVKOP_SHEETPAPER 0xE0FFu
#define TVKOP_ADDRESSINFO 0xD9FFu

// Payload sizes of the fixed-size control records.
#define TVK_PAGESTORING_INIT_SIZE 4u
#define TVK_PAGESTORING_START_SIZE 20u
#define TVK_PAGESTORING_STOP_SIZE 2u
#define TVK_OUTPUT_STORED_PAGE_SIZE 38u
#define TVK_STARTPAGE_SIZE 15u
#define TVK_SETCOORDINATE_SIZE 24u
#define TVK_SETCOLORMODE_SIZE 6u
#define TVK_DEVMODE_SIZE 5364u
#define TVK_PRINTERDATA_SIZE 4480u
#define TVK_JOBINFO_SIZE 1340u
#define TVK_LAYOUTINFO_SIZE 176u
#define TVK_PAGECONTROL_SIZE 140u
#define TVK_CLIENTDATA_SIZE 2112u
#define TVK_CLOSEPRINTER_SIZE 4u
#define TVK_GETADDRESSINFO_SIZE 2u
#define TVK_FAXINFO_SIZE 76u
#define TVK_SHEETPAPER_SIZE 32u
// The document name of 0xF4FF and 0xFBFF: at most 260 characters and the NUL.
#define TVK_DOCNAME_MAX_CHARS 260u

// Job-level letter records.
#define TVKOP_EA 0x4145u // job start
#define TVKOP_EB 0x4245u // job end
#define TVKOP_EE 0x4545u // form registration begin
#define TVKOP_EF 0x4645u // form registration end
#define TVKOP_EH 0x4845u // form declaration
#define TVKOP_Eg 0x6745u // form overlay
#define TVKOP_EP 0x5045u // timing mark
#define TVKOP_FA 0x4146u // pattern resolution
#define TVKOP_FC 0x4346u // skip to a new section
#define TVKOP_FE 0x4546u // uncharged page
#define TVKOP_FI 0x4946u // orientation
#define TVKOP_AR 0x5241u // initial clip
#define TVKOP_Aa 0x6141u // coordinate matrix
static_assert(TVKOP_EA == tvk_letter_opcode('E', 'A') && TVKOP_Eg == tvk_letter_opcode('E', 'g'));
static_assert(TVKOP_AR == tvk_letter_opcode('A', 'R') && TVKOP_Aa == tvk_letter_opcode('A', 'a'));
static_assert(TVKOP_FI == tvk_letter_opcode('F', 'I') && TVKOP_EP == tvk_letter_opcode('E', 'P'));
static_assert(TVKOP_ENABLE == tvk_control_opcode(0xF6) && TVKOP_ADDRESSINFO == tvk_control_opcode(0xD9));

// A coordinate matrix as the stream carries it (0xECFF, Aa, 0xEE00): a point (x, y)
// maps to (x m11 + y m21 + dx, x m12 + y m22 + dy).
struct tvkxform {
    float m11, m12, m21, m22, dx, dy;
};
static_assert(sizeof(tvkxform) == 24);
#define TVK_XFORM_SIZE 24u

// 0xF2FF page store init.
#define TVK_F2_FIRSTPAGE 0u // u16 first page number to store
#define TVK_F2_EXPECTED 2u  // u16 expected page count
// 0xF1FF page store start.
#define TVK_F1_PAGE 0u          // u16
#define TVK_F1_COLORMODE 2u     // u32 page colour mode of the page-control record
#define TVK_F1_PURPOSE 6u       // u32 0x06, 0x04, 0x26 or 0x3E
#define TVK_F1_SPECIALMODE 10u  // u32 special-mode flag of jobInfo
#define TVK_F1_SPECIALVALUE 14u // u16 special-mode value
#define TVK_F1_SPECIALKIND 16u  // u32 special-mode kind
static_assert(TVK_F1_SPECIALKIND + 4 == TVK_PAGESTORING_START_SIZE);
// 0xEE00 output of a stored page.
#define TVK_EE00_PAGE 0u       // u16 stored page number
#define TVK_EE00_KIND 2u       // u32 output kind (event flags: 1 start, 2 show, 4 end, 8 coordinate)
#define TVK_EE00_MATRIX 6u     // tvkxform
#define TVK_EE00_OTHERPAGE 30u // u16 page of the other half of the sheet, 0xFFFF none
#define TVK_EE00_COLORMODE 32u // u32 colour mode of jobInfo
#define TVK_EE00_SECOND 36u    // u16 second parameter (input-bin override), 0xFFFF none
static_assert(TVK_EE00_SECOND + 2 == TVK_OUTPUT_STORED_PAGE_SIZE);
// 0xEDFF start page.
#define TVK_ED_COLORARG 0u   // u8
#define TVK_ED_TRAYARG 1u    // u8
#define TVK_ED_PAPERARG 2u   // u8
#define TVK_ED_WIDTH 3u      // f32 paper width in mm
#define TVK_ED_LENGTH 7u     // f32 paper length in mm
#define TVK_ED_DIRECTION 11u // u32 paper direction
static_assert(TVK_ED_DIRECTION + 4 == TVK_STARTPAGE_SIZE);
// 0xE7FF colour mode.
#define TVK_E7_MODE 0u     // u16 0 automatic, 1 monochrome, 2 colour
#define TVK_E7_FLAG1289 2u // u32
static_assert(TVK_E7_FLAG1289 + 4 == TVK_SETCOLORMODE_SIZE);

// 0xD7FF job-control heads (JCLHEADERS): u32 count, u32 entry size, two 32-bit slots
// of the sender that every reader sets again for its own copy, count entries of entry
// size bytes ({u32 text length, text, zeros}), then count u32 placeholder positions.
#define TVK_JCL_COUNT 0u
#define TVK_JCL_ENTRYSIZE 4u
#define TVK_JCL_SLOTS 8u
#define TVK_JCL_ENTRIES 16u
// The block's size for its count and entry size; 0 when it does not fit 32 bits.
constexpr uint32_t tvk_jclheaders_size(uint32_t count, uint32_t entrySize) {
    const uint64_t size = (uint64_t(entrySize) + 4u) * count + TVK_JCL_ENTRIES;
    return size > 0xFFFFFFFFu ? 0u : uint32_t(size);
}

// 0xD1FF, 0xCEFF, 0xCFFF: u32 n, then n bytes.
#define TVK_COUNTED_HEAD_SIZE 4u

// 0xDFFF fax state: 19 four-byte slots.
struct TvkFaxInfo {
    uint32_t reserved;             // 0: written 0; the reader keeps its own state beside it
    uint32_t faxDevice;            // 4: 1 when the device is a fax
    uint32_t sheetIsPage;          // 8: setting 381 = 1, the send sheet counts as the first page
    uint32_t sheetOn;              // 12: setting 376 = 1
    uint32_t sheetKind;            // 16: 1 default sheet, 2 on the user's form
    uint32_t destinations;         // 20: setting 380 (the reader may take the low 16 bits)
    uint32_t repeatPerDestination; // 24: each destination is its own job
    uint32_t delayedSending;       // 28: setting 1800
    uint8_t firstPaper[32];        // 32: paper sub-record of the fixed first paper
    uint32_t firstPaperArgument;   // 64: its paper argument (as 0xEDFF carries it)
    float firstPaperWidth;         // 68: mm
    float firstPaperLength;        // 72: mm
};
static_assert(sizeof(TvkFaxInfo) == TVK_FAXINFO_SIZE);
static_assert(offsetof(TvkFaxInfo, destinations) == 20 && offsetof(TvkFaxInfo, firstPaper) == 32);
static_assert(offsetof(TvkFaxInfo, firstPaperArgument) == 64 && offsetof(TvkFaxInfo, firstPaperLength) == 72);

// The paper sub-record (0xE0FF, the fax state's first paper): u16 paper id, width,
// length, printable width, printable length, left offset, top offset, two zeros, left,
// right, top and bottom margin, a zero (0.1 mm), then a u32 flag.
#define TVK_PAPER_SIZE 32u
#define TVK_PAPER_FLAG 28u

// Job-level letter records.
#define TVK_EA_SIZE 1u
#define TVK_EP_SIZE 6u
#define TVK_FA_SIZE 3u
#define TVK_FE_SIZE 1u
#define TVK_FI_SIZE 1u
#define TVK_Aa_SIZE 24u
#define TVK_Eg_NAME 36u       // offset of the UTF-16 name after u16 count, six floats, ten zeros
#define TVK_FORMNAME_MAX 255u // bytes of an EE or EH name in the ANSI code page
#define TVK_FE_VALUE 0x11u
// EP kinds.
#define TVK_EP_JOBSTART 1u
#define TVK_EP_LOGICALSTART 2u
#define TVK_EP_PHYSICALEND 3u
#define TVK_EP_LOGICALEND 4u
#define TVK_EP_JOBEND 5u
#define TVK_EP_AFTERJOBSTART 6u
