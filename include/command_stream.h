// The command stream between the graphics library and the spooler-side library: the
// framing of its objects and the opcodes of the control records and of the job-level
// letter records. docs/command-stream.md describes the format.
#pragma once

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
