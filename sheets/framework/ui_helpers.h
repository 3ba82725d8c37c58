// Small services that the tabs, dialogs and control handlers of the property sheets
// share: message boxes from resource strings, the whole-record check texts shown when a
// sheet opens, numbers to and from text, queries on the description and the file
// system, length conversions by setting, text and rectangle helpers, the fonts behind
// font settings, the administrator test and the icon of a static control.
// Value conversions between a control and a setting (uiCalcSetData, uiMMToInchByDdmId,
// uiCom_GetPaperSizeUnit over a unit pair) are in ui_units.h; the wide/multibyte
// conversions and uiCom_CutOutString in ui_common_text.h; uiCom_IsEnableAltRWC and
// uiGetDlgHInst in ui_common.h.
#pragma once

#include "ddd/printer_description.h"
#include "printer_data.h"
#include "printer_data/font_info_record.h"
#include "settings_record.h"
#include "winapi/windows.h"

struct uiData;
struct uiMsgInfo;
struct UiIdTbl;

// Texts built by the helpers below are blocks of qdlib_memory.h: the caller frees them
// with qdlib_MemFree.

// ---- Messages ----------------------------------------------------------------------
// Resource string stringId (at most size characters; 256 when size < 1) formatted with
// OrderedVSprintf (positional arguments) into a new text of size characters: 1 and *out
// when the formatted text is shorter than size - 1 characters; else 0 and *out NULL
// (also for a missing string or short memory).
int uiMakeMsg(LPVOID unused, LPWSTR* out, int size, UINT stringId, ...);
// A message box: caption resource string captionId (at most 128 characters) unless it
// is -3, then captionText; message resource string messageId (at most 256 characters)
// unless it is -3, then messageText. The box's answer; -1 when the caption string
// cannot be loaded, or for message id -3 without a text.
int uiMsgWindow(HWND owner, int captionId, LPCWSTR captionText, UINT style, int messageId,
                LPCWSTR messageText);

// ---- Whole-record check texts --------------------------------------------------------
// The two texts (each a block or NULL) of the whole-record check, shown in that order.
struct uiAllConstCheckTexts {
    LPWSTR first;
    LPWSTR second;
};
#define UI_ALLCONST_CHECK_DEVMODE 0x0001 // the whole-record check of the constraints engine
#define UI_ALLCONST_CHECK_POSTER 0x0002  // the poster check
// checks: UI_ALLCONST_CHECK_*; userSize: also check the printable area of the
// user-definable papers. 1 with *out the texts (NULL when there is nothing to tell), 0 on
// failure (*out NULL). The stored margins of the papers that leave no printable area go
// back to their defaults at once, or, with deferredPapers (UI_USER_PAPER_LIST entries),
// the papers are listed there and their margins left for the caller to store.
int uiComAllConstCheckCreate(HINSTANCE module, HANDLE printer, Finfo* ddd, TVKDEVMODE* devmode,
                             TVKDEVMODE* previous, PrinterData* printerData, BOOL formFlag, DWORD checks,
                             BOOL userSize, UINT messageId, const WORD* paperSizeUnit,
                             uiAllConstCheckTexts** out, WORD* deferredPapers = nullptr);
// The papers whose margins the sheet shows as their defaults until it is applied (the
// whole-record check found them leaving no printable area): whether the paper is one;
// the paper taken off the list once its margins were stored; the defaults stored for
// every paper of the list, which is then emptied (TRUE, also for an empty list).
BOOL uiCom_IsMarginDefaultPaper(const uiData* data, DWORD paperId);
void uiCom_DropMarginDefaultPaper(uiData* data, DWORD paperId);
BOOL uiCom_StoreMarginDefaults(uiData* data, TVKDEVMODE* devmode, PrinterData* printerData);
// Text 0 or 1 with *noText 0; another index: NULL with *noText 1; NULL texts: NULL with 0.
LPCWSTR uiComAllConstCheckStrGet(const uiAllConstCheckTexts* texts, int index, BOOL* noText);
// Frees both texts and the pair; *texts becomes NULL.
void uiComAllConstCheckDestroy(uiAllConstCheckTexts** texts);

// The printable-area check of the user-definable papers, made by the previews; until it
// registers, the check answers "all printable" and makes no text.
#define UI_USER_PAPER_LIST 20
struct uiCnstIAContext {
    Finfo* ddd;
    TVKDEVMODE* devmode;
    PrinterData* printerData;
};
struct uiCnstIAInterface {
    // 1 all printable, -1 some are not (their ids in papers), 0 failure.
    int (*checkUserPapers)(HANDLE printer, TVKDEVMODE* devmode, PrinterData* printerData,
                           const uiCnstIAContext* context, WORD papers[UI_USER_PAPER_LIST]);
    // 1 the default margins were stored for every listed paper, 0 failure.
    int (*setDefaultMargins)(HANDLE printer, const uiCnstIAContext* context,
                             const WORD papers[UI_USER_PAPER_LIST]);
    // The message naming the listed papers; with append set, appended to *message (a
    // block that may be replaced). 1 (also for an empty list), 0 failure.
    int (*makeMessage)(HINSTANCE module, const uiCnstIAContext* context, int messageId,
                       const WORD papers[UI_USER_PAPER_LIST], LPWSTR* message, BOOL append);
};
// NULL: the check answers "all printable" again.
void uiCnstIA_SetInterface(const uiCnstIAInterface* checks);

// ---- Numbers and texts ---------------------------------------------------------------
#define UI_FLOAT_FIXED 0x0040     // required: the value is fixed-point
#define UI_FLOAT_DROP_ZERO 0x0100 // a zero fraction is left out
// A fixed-point value with `decimals` places as a new text ("12.05"; "12" with
// UI_FLOAT_DROP_ZERO and a zero fraction, and always with 0 places); with signedFlag a
// negative value gets "-", without it the value is read unsigned.
// 1, or 0 without UI_FLOAT_FIXED or on short memory.
int uiCom_FloatNumtoStr(LPWSTR* out, DWORD decimals, BOOL signedFlag, DWORD flags, LONG value);
// An optional sign and 1 to 10 decimal digits, nothing else; refused above 4294967295
// (or below -2147483648). 1 with *out the value times the sign, else 0.
int uiComAtoDW(LPCSTR text, DWORD* out);
// Bytes of the text in the system's ANSI code page (a double-byte character counts 2);
// 0 when it cannot be converted.
DWORD uiCom_GetStringLength(LPCWSTR text);
// The part after the last backslash, or the whole path.
LPCWSTR uiCom_GetFileNamePointer(LPCWSTR path);

// ---- Queries -------------------------------------------------------------------------
// 2 monochrome printer, 1 colour, 0xFFFF when the description cannot tell.
int uiCom_CheckPrinterSupportColor(Finfo* ddd);
// 1 grey user interface (monochrome printer, or setting 270 is 1), 2 colour, -1 error.
int uiCom_IsUiGray(TVKDEVMODE* devmode, Finfo* ddd);
// The capability test on the sheet's capability words; 0 without them.
BOOL uiCom_CheckCapability(const uiData* data, DWORD capability);
// TRUE when the description's device kind is a fax.
BOOL uiCom_IsFaxDriver(const uiData* data);
// TRUE when the folder exists (the process's current folder is left alone).
BOOL uiComExistDir(LPCWSTR path);

// ---- Lengths by setting ----------------------------------------------------------------
// An inch value (same decimal scale) as millimetres; the id plays no part.
LONG uiInchToMMByDdmId(LONG value, WORD settingId);
// 1 for a length setting with *decimals the places shown in the unit (1 inch), else 0.
int uiGetMmInchDotPos(WORD settingId, WORD unit, LPDWORD decimals);

// ---- Rectangles and setting words --------------------------------------------------------
#define UI_RECT_LEFT 0
#define UI_RECT_TOP 1
#define UI_RECT_RIGHT 2
#define UI_RECT_BOTTOM 3
#define UI_RECT_ALL 4
// which: UI_RECT_*. 1 (0 for a NULL rectangle or another which).
int uiCom_SetRectValue(DWORD rect[4], int which, DWORD left, DWORD top, DWORD right, DWORD bottom);
int uiCom_GetRectValue(const DWORD rect[4], int which, LPDWORD left, LPDWORD top, LPDWORD right,
                       LPDWORD bottom);
// The setting of the message's current record and printer data: 1 read, 0 failure.
int uiCom_GetDmWordValue(uiMsgInfo* info, WORD settingId, LPDWORD value);

// ---- Text helpers ----------------------------------------------------------------------
// Every single-byte occurrence (in the ANSI code page) of each character of `remove` is
// taken out of the text; double-byte characters stay whole. 1, 0 on failure.
int uiComNotFileChar(LPWSTR text, LPCWSTR remove);
// Shortens the text to at most maxBytes bytes of the ANSI code page without splitting a
// double-byte character: 1, 0 on failure.
int uiCom_CutString(DWORD maxBytes, LPWSTR text);
// Cuts the text at its last "(".
void uiCom_CutParenthesis(LPWSTR text);
// Appends source; when both together reach maxChars only maxChars - length(dest) - 1
// characters are appended. 1, 0 for a missing text.
int uiCom_StrCat_toMax(LPWSTR dest, LPCWSTR source, DWORD maxChars);
// Creates every folder of the path up to each backslash after the first, then the path
// itself: the result of the last creation.
BOOL uiCom_CreateDirectory(LPCWSTR path);

// ---- Print quality -----------------------------------------------------------------------
// With capability 0x80000 the print quality follows colour depth and resolution after a
// change of changedId: 1 done or nothing to do, 0 read or write failure.
int uiCom_SetPrtQltyByDpthAndRsltn(uiMsgInfo* info, WORD changedId);
// Writes dpi to the settings 20 and 21: 1, 0 failure.
int uiCom_SetPrintQualityXY(TVKDEVMODE* devmode, PrinterData* printerData, WORD dpi);

// ---- Sheet questions ---------------------------------------------------------------------
// 1 when the user may write below the local machine's root key (administrator), else 0.
int uiCom_IsAdmin();
// pair[0] 1 when paper sizes are shown in inches, pair[1] 1 for whole tenths of an inch.
// 1, or 0 for missing arguments.
int uiCom_GetPaperSizeUnit(const uiData* data, LPWORD pair);
// *kind 0 without cover insertion, 2 the finisher variant of its dialog, 1 the other.
// 1, 0 for missing arguments.
int uiCom_GetCoverInsertDlgKind(const uiData* data, LPDWORD kind);

// ---- Icons ---------------------------------------------------------------------------------
// Sets icon iconId of the resource file on the static control: 0 done, -1 failure.
int local_DrawIcon(uiMsgInfo* info, int iconId, int controlId);
// Asks the row's icon for its shown setting and sets it, on PSN_SETACTIVE and the
// redisplay message only: (info, function id, control id, out icon id) -> 0 when the
// icon id is to be set.
typedef int (*uiIconQueryFunc)(uiMsgInfo* info, WORD functionId, int controlId, int* iconId);
// 0.
int uiCom_DrawIconByUiSetting(uiMsgInfo* info, UINT message, WPARAM wParam, int notification,
                              const UiIdTbl* row, uiIconQueryFunc iconFunc);

// ---- Fonts -----------------------------------------------------------------------------------
// The font enumeration block of the sheet's data: the record of
// printer_data/font_info_record.h, whose callbacks (uiEnumFontFamilyProc,
// uiEnumFontFaceProc) fill it.
struct uiFontEnumInfo : UI_FONTINFO {};
// Frees the data's font enumeration block (its names, its two blocks and itself); the
// field becomes NULL.
void uiFreeFontInfo(uiData* data);

// One TrueType family of the screen.
struct uiStampFontNode {
    uiStampFontNode* next;
    LPWSTR name;      // block
    LOGFONTW logFont; // lfWidth 0
};
#define UI_DEVICE_FONT_NAME 32 // characters of a device font name with its terminator
// The fonts a stamp or header may use.
struct uiStampFontInfo {
    DWORD trueTypeCount;
    uiStampFontNode* first; // enumeration order
    DWORD deviceCount;
    // deviceCount names (room for every font record), each at most 31 characters and
    // always terminated.
    WCHAR (*deviceNames)[UI_DEVICE_FONT_NAME];
};
// New font information of the screen's TrueType families and the description's device
// fonts (a name equal to the one before it left out), or NULL.
uiStampFontInfo* uiCom_GetStampFontInfo(Finfo* ddd);
void uiCom_FreeStampFontInfo(uiStampFontInfo* info);
// EnumFontFamiliesW callback of uiCom_GetStampFontInfo; lParam the information.
int CALLBACK uiCom_EnumFontInfoProc(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD fontType,
                                    LPARAM lParam);

// The font list of a stamp or header dialog: count LOGFONTWs.
struct uiLogFontList {
    WORD count;
    LOGFONTW* fonts;
};
#define UI_LOGFONT_FOUND 0
#define UI_LOGFONT_BAD_ARGUMENT 2
#define UI_LOGFONT_NO_LIST 10
#define UI_LOGFONT_NOT_FOUND 11
// The font of the list whose face name equals faceName exactly, or NULL; *error one of
// UI_LOGFONT_*.
LOGFONTW* uiGetLogFontList(uiLogFontList* list, LPCWSTR faceName, LPDWORD error);
// Kinds of uiCom_GetLogFont.
#define UI_LOGFONT_KIND_NONE 0
#define UI_LOGFONT_KIND_LISTED 1      // the setting's face is in the list
#define UI_LOGFONT_KIND_DEFAULT 2     // the default face (string 735) stands in
#define UI_LOGFONT_KIND_DEVICE 3      // the TrueType face that replaces a device font
#define UI_LOGFONT_KIND_LAST_RESORT 4 // the replacement is not listed: the default face
// The font of the list to use for the font setting settingId of the window's current
// record, or NULL (kind 0). For a device font *charSet and *pitchFamily come from its
// metrics.
LOGFONTW* uiCom_GetLogFont(HWND window, uiLogFontList* list, WORD settingId, LPDWORD kind, LPBYTE charSet,
                           LPBYTE pitchFamily);
// The same over a given description, settings record and printer data.
LOGFONTW* uiCom_GetLogFontOf(HINSTANCE module, Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                             uiLogFontList* list, WORD settingId, LPDWORD kind, LPBYTE charSet,
                             LPBYTE pitchFamily);
// The TrueType face that replaces a device font into out (32 characters with the
// terminator): the substitution entry's first name when given; else strings 731/732
// pair with 733/734, any other name gives string 735. 1, 0 for missing names.
int local_DevFontToTTFontName(HINSTANCE module, LPWSTR out, LPCWSTR deviceName, LPCWSTR entry);
