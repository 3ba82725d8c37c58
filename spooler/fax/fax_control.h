// Fax addresses of the job, the fax number command of a destination and the send sheet.
// The job-context operations (faxctrl_*, jobOutput_Sendsheet*) answer 0 for success and
// -1 for failure; the blob accessors answer 1 for success and 0 for failure.
#pragma once

#include "fax_blob.h"
#include "winapi/windows.h"

struct INIDRIVER;

// What the send sheet and the job monitor read of one destination: its entry, then the
// blob's two comment texts.
#define FAX_ADDRESSINFO_SIZE (DFAX_ENTRY_SIZE + 82u + 1342u)
#define FAX_ADDRESSINFO_COMMENT1 DFAX_ENTRY_SIZE
#define FAX_ADDRESSINFO_COMMENT2 (DFAX_ENTRY_SIZE + 82u)

// Command kinds of GetFANUString.
#define FAX_COMMAND_FANU 1 // "@FANU=": passwords as given
#define FAX_COMMAND_FAEN 2 // "@FAEN=": passwords scrambled and in base64

// Limits of the fax number command (bytes of single-byte text).
#define FAX_CODE_NUMBER_LIMIT 128u // the number and groups 1-5 (relay, box, line, mode)
#define FAX_CODE_SUB_LIMIT 46u     // the F code and P code groups
#define FAX_RELAY_CODE_LIMIT 80u

// The line-kit record: the prefixes and line kinds of the two line choices.
struct FaxLineKitInfo {
    DWORD dwSetting4111;
    WCHAR szLine2Prefix[6]; // setting 5141: prefix of line choice 2
    WORD wLine2Kind;        // setting 5142
    WCHAR szLine1Prefix[6]; // setting 5143: prefix of line choice 1
    WORD wLine1Kind;        // setting 5144
    WORD wOtherLineKind;    // setting 5145
};

// The cover-sheet settings of the send sheet.
struct FaxCoverSheetInfo {
    WORD wLanguage;              // setting 1804: 0 Japanese tables, else English
    WCHAR szSheetNumber[5];      // setting 1805
    WORD wCommonRecipient;       // setting 379 with 2 or more recipients, else 0
    WCHAR szCommonRecipient[28]; // setting 1806
    WORD wHonorific1;            // setting 1807
    WORD wHonorific2;            // setting 1808
    WORD wPrefix;                // setting 1809: 1 puts the line prefix before the number
    WCHAR szSender1[40];         // settings 1820-1823
    WCHAR szSender2[208];
    WCHAR szSender3[30];
    WCHAR szSender4[31];
};

#define FAX_SHEET_TEXT_CHARS 128u
#define FAX_SHEET_MAX_TEXTS 40u

// One drawn line of the send sheet, positions in 0.1 mm from the sheet origin.
struct FaxSheetText {
    SHORT x;
    SHORT y;
    SHORT size;     // 0.1 point
    SHORT fontKind; // 1 or 2: element 0 or 1 of printer-information item 27
    WCHAR text[FAX_SHEET_TEXT_CHARS + 1];
};

// ---- the address blob -------------------------------------------------------------------

// A new block holding the blob of memory (or, for memory NULL, the printer data value
// "FaxSendList"); NULL unless it starts with "DFAX001" and holds all entries its count
// names. *count the count.
LPBYTE CreateFaxAddressInfoFromMem(HANDLE hPrinter, DWORD size, LPCVOID memory, LPWORD count);
int GetFaxAddressHeaderInfo(LPCVOID blob, LPVOID header);
int GetFaxAddressData(LPCVOID blob, WORD index, LPVOID entry);
int GetFaxAddressInfo(LPCVOID blob, WORD index, LPVOID info);
// kind 0: the header; 1: entry index. 0 when index is not below the count.
int GetAddressDataPointer(int kind, LPCVOID blob, WORD index, LPCVOID* pointer);
int DeleteFaxAddressInfo(LPVOID blob);

// The fax number command of a destination (entry: its 742 bytes, or an address
// information record) into buffer, CR LF and a terminating zero after it. 1 when
// written; *length the line's bytes, 0 when the buffer does not hold it with its zero,
// (DWORD)-1 when the codes break a limit.
int GetFANUString(int kind, LPCVOID entry, const FaxLineKitInfo* lineKit, DWORD bufferSize, BOOL jobAttribute,
                  LPBYTE buffer, LPDWORD length);
// The relay code of a station list (numbers of 1 or 2 digits separated by ","), each
// number written as 4 digits; out holds FAX_RELAY_CODE_LIMIT + 1 bytes.
int GetRelayShortNumberCode(LPCWSTR stations, LPSTR out);
// Conversions with the ANSI code page into new global memory; *length without the zero.
int faxLibWideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length);
int faxLibMultiByteToWideChar(LPCSTR ansi, LPWSTR* out, LPDWORD length);

// ---- the job's fax addresses ------------------------------------------------------------

int faxctrl_InitAddressInfo(INIDRIVER* ctx);
int faxctrl_DeleteAddressInfo(INIDRIVER* ctx);
int faxctrl_CreateAddressInfoFromMem(INIDRIVER* ctx, DWORD size, LPCVOID memory);
// Fills the address information record (FAX_ADDRESSINFO_SIZE bytes) of destination index.
int faxctrl_GetAddressInfo(INIDRIVER* ctx, WORD index, LPVOID info);
int faxctrl_GetLineKitInfo(INIDRIVER* ctx, FaxLineKitInfo* lineKit);

// ---- the send sheet ----------------------------------------------------------------------

int jobOutput_SendsheetUserForm(INIDRIVER* ctx);
int jobOutput_SendsheetDefault(INIDRIVER* ctx);
int jobOutput_SendsheetString(INIDRIVER* ctx, LPCVOID addressInfo);

int faxctrl_GetCoverSheetInfo(INIDRIVER* ctx, FaxCoverSheetInfo* cover);
// The eight u32 of the send-sheet paper record received in 0xE0FF.
int faxctrl_GetSheetPaperInfo(INIDRIVER* ctx, DWORD paper[8]);

// The sheet text records of a destination; 1, or 0 when out of memory or a text
// cannot be converted.
int GetCoverSheetInfo(LPCVOID addressInfo, const FaxCoverSheetInfo* cover, const FaxLineKitInfo* lineKit,
                      FaxSheetText* texts, LPDWORD count);
// The byte count reserved for the drawn sheet texts, or -1.
LONG cfax_SendSheetStringSize(LPCVOID addressInfo, const FaxCoverSheetInfo* cover,
                              const FaxLineKitInfo* lineKit);
// Draws the sheet texts into buffer (bufferSize bytes); the bytes drawn, or -1.
LONG cfax_getSendSheetString(LPCVOID addressInfo, const FaxCoverSheetInfo* cover,
                             const FaxLineKitInfo* lineKit, INIDRIVER* ctx, const DWORD paper[8],
                             LPBYTE buffer, DWORD bufferSize);
// The form-overlay command of the user's form: its size (0 for no form name, -1 when it
// cannot be built) / the command written into buffer.
LONG cfax_FaxFormSize(INIDRIVER* ctx);
LONG cfax_getFaxForm(INIDRIVER* ctx, LPBYTE buffer, DWORD bufferSize);
// The default form file, opened for reading and not shared; INVALID_HANDLE_VALUE when it
// cannot be opened. Reading: the next piece of at most n bytes, *got its bytes.
HANDLE cfax_DefaultFaxFormHandle(INIDRIVER* ctx);
BOOL cfax_getDefaultFaxForm(HANDLE file, DWORD n, LPBYTE buffer, LPDWORD got);
