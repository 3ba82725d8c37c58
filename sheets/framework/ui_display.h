// Helpers that dialogs share to show labels and fonts: a control's title built from a
// name with its keyboard mnemonic put in, the sample fonts of the bold and italic check
// boxes, and the fields of a chosen font written into the stamp's or the header's font
// settings.
#pragma once

#include "printer_data.h"
#include "settings_record.h"
#include "winapi/windows.h"

struct uiMsgInfo;
struct uiLogFontList;

// Characters of a title buffer of the helpers below, with the terminator; a longer
// title is cut.
#define UI_TITLE_MAX 256

// Title into out (UI_TITLE_MAX characters): name with the mnemonic of string
// mnemonicId put in ("&" before its first letter equal, in either case, to the letter
// after the marker of string 5188), then extra, then the whole mnemonic string when no
// mnemonic could be put in, then string suffixId. -3 names no string. 1, 0 for a NULL
// module or output.
int uiDspCom_MakeTitle(HINSTANCE module, LPWSTR out, LPCWSTR name, int mnemonicId, int suffixId,
                       LPCWSTR extra);
// As uiDspCom_MakeTitle with the name resource string nameId (at most 128 characters).
int uiDspCom_MakeResTitle(HINSTANCE module, LPWSTR out, int nameId, int mnemonicId, int suffixId,
                          LPCWSTR extra);
// As uiDspCom_MakeTitle with the name of the setting's option in the description of the
// window's sheet.
int uiDspCom_MakeDDDTitle(HWND window, LPWSTR out, WORD settingId, int mnemonicId, int suffixId,
                          LPCWSTR extra);
// The name with "&" put before its first character equal to the mnemonic's key into out
// (UI_TITLE_MAX characters): 1 put in; 0 copied unchanged (no marker, no key or no such
// character).
int local_InsertShortCutKey(HINSTANCE module, LPWSTR out, LPCWSTR name, LPCWSTR mnemonic);

// The two sample fonts of a page, "Times New Roman" at 10 points, bold: upright and
// italic. The page owns them while it is active.
struct uiSampleFonts {
    HFONT upright;
    HFONT italic;
};
// Makes both fonts for the window's vertical resolution, keeps them in fonts and sets
// them (WM_SETFONT) on the two controls: 1 when both were made and set.
int uiDspCom_uiDispFontSize(HWND window, uiSampleFonts* fonts, int firstId, int secondId);
// Deletes the sample fonts; the fields become NULL.
void uiDspCom_DeleteSampleFonts(uiSampleFonts* fonts);

#define UI_FONT_GROUP_STAMP 1
#define UI_FONT_GROUP_HEADER 2
// Writes the nine settings of the font named by the group's face setting (305 stamp,
// 358 header), resolved among the dialog's font list (a face that cannot be resolved
// takes the list's first font); a printer font keeps its face setting and takes its
// character set and pitch from its metrics. 1 with *ids (a block the caller frees) and
// *count the ids written; 0 on failure (a write failed: the ones before it stay) with
// *ids NULL.
int uiDspCom_SetFontNameInfo(uiMsgInfo* info, uiLogFontList* list, LPWORD* ids, LPDWORD count,
                             TVKDEVMODE* devmode, PrinterData* printerData, int kind);
