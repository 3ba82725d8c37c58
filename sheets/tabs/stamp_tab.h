// The Stamp tab of the document sheet (dialog 17) and the dialogs it opens: the stamp
// editor (new stamp 18, edit stamp 19) and the header/footer dialog (25). The tab lists
// the user's stamps, copies the chosen one into the settings and keeps the settings'
// stamp in step with the user's stamp store; it also carries the form registration and
// form use fields and the hidden-mark settings button.
#pragma once

#include <string>

#include "controls/ui_controls.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_data.h"
#include "framework/ui_display.h"
#include "framework/ui_helpers.h"
#include "printer_data/stamp_defaults.h"

// ---- What the stamp dialogs keep for a sheet (uiData's stampDialogs) -------------------------

struct uiStampSheetState {
    uiLogFontList fonts;  // the stamp font list: the screen's faces, while the tab is active
    LPWSTR* names;        // the face names the font lists of 305 and 358 offer (blocks)
    DWORD nameCount;      //
    HWND tablesWindow;    // the window whose sheet holds the item tables of 305 and 358
    LPWSTR initialName;   // 33 characters: a new stamp's name as the editor opened it
    DWORD subDialogOpen;  // 1 while a dialog of the tab is open (the font list stays)
    uiSampleFonts editor; // sample fonts of the editor's style check boxes
    uiSampleFonts header; // sample fonts of the header dialog's style check boxes
};
// The sheet's state of the window, made when create is set; NULL without one.
uiStampSheetState* uiStamp_GetSheetState(HWND window, BOOL create);
// Frees what the stamp dialogs keep for the sheet (at the sheet's end).
void uiStamp_FreeSheetState(uiData* data);

// ---- Stamps in the settings ------------------------------------------------------------------

// The nine stamp settings read into a record: 1, 0 when a read fails.
int uiStampGetInfoFromDevmode(HWND dialog, Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                              StampInfo* record);
// Modes of uiStampEntryToDevmode.
#define UI_STAMP_ENTRY_NONE 0       // no stamp: name and text empty
#define UI_STAMP_ENTRY_REGISTERED 1 // the user's stored stamp of the name
#define UI_STAMP_ENTRY_BUILTIN 2    // the built-in stamp of the name, else the fallback stamp
#define UI_STAMP_ENTRY_NOT_FETCHED (-3)
#define UI_STAMP_ENTRY_WRITE_FAILED (-1)
// Writes the nine stamp settings of the stamp the mode names: 0, -3 when the stamp cannot
// be fetched, -1 when a write fails.
int uiStampEntryToDevmode(LPCWSTR name, HWND dialog, int mode, Finfo* ddd, TVKDEVMODE* devmode,
                          PrinterData* printerData);
// Reconciles the stamp named by the window's current settings with the user's stored
// stamps (messages 429, 430, 431): 1 settled, 0 on failure. The Paper tab calls it after
// a favorite is applied.
int uiStampCheck(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The stamp list's items made anew; 297 and 298 join the changed settings.
BOOL uiStampNameTblUpDate(HWND dialog, uiMsgInfo* info, const UiIdTbl* row);
// The 26 ids of a stamp change, 300 twice as it stands in the list.
#define UI_STAMP_CHANGED_IDS 26
extern const WORD uiStampChangedIds[UI_STAMP_CHANGED_IDS];
BOOL uiAddStampChangedId(uiMsgInfo* info);
// The stamp font list and the item tables of 305 and 358: 1 made, 0 failure (nothing kept).
BOOL uiStampMakeLogfontlist(HWND dialog);
// The text cut to what count bytes of the ANSI code page hold, without splitting a
// double-byte character: how a new stamp is named after its text.
std::u16string uiStamp_CutToAnsiBytes(const std::u16string& text, DWORD count);
void uiStampDeleteLogfontlist(HWND dialog);

// ---- Slots and handlers of the tab -----------------------------------------------------------

INT_PTR uiDlgStamp_InitDialog(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiDlgStamp_SetActive(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiDlgStamp_KillActive(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiDlgStamp_Reset(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiDlgStamp_Apply(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);

#define UI_STAMP_HANDLER(name)                                                                               \
    INT_PTR name(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,            \
                 const void* typeParam)
UI_STAMP_HANDLER(uiStamplist);
UI_STAMP_HANDLER(uiStampNewEditButton);
UI_STAMP_HANDLER(uiStampDelete);
UI_STAMP_HANDLER(uiStpDsp_CommonFormUnvisible);
UI_STAMP_HANDLER(uiDspEditFormName);
UI_STAMP_HANDLER(uiDspEditUseFormName);
UI_STAMP_HANDLER(uiDspBtnFormReEnt);
UI_STAMP_HANDLER(uiStpDsp_HeaderBtn);
UI_STAMP_HANDLER(uiStpDsp_OstrivaneBasicBtn);
// The stamp editor's.
UI_STAMP_HANDLER(uiStampDisplayInit);
UI_STAMP_HANDLER(uiStampString);
UI_STAMP_HANDLER(uiStampFontName);
UI_STAMP_HANDLER(uiStampSetColor);
UI_STAMP_HANDLER(uiStampSetFreeColor);
UI_STAMP_HANDLER(uiDspStampPosButton);
UI_STAMP_HANDLER(uiStampOK);
UI_STAMP_HANDLER(uiStampDefaultSet);
// The header/footer dialog's.
UI_STAMP_HANDLER(uiHdrDspInit);
UI_STAMP_HANDLER(uiDspHdr_PrintSettingList);
UI_STAMP_HANDLER(uiDspHdr_PrintCheckShowChange);
UI_STAMP_HANDLER(uiDspHdr_PosShowChange);
UI_STAMP_HANDLER(uiDspHdr_FontName);
UI_STAMP_HANDLER(uiDspHdr_DimoutSettingChange);

// The hidden-mark settings dialog over the window's current settings: 1 after OK or
// Cancel, 0 when the library could not be reached.
int local_kwz_OpenUI(HWND dialog, LPCWSTR printerName, LPCWSTR modelName);
// The form controls hidden on a device without form support.
BOOL local_FormUnvisible(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row);
// The header dialog's lock: 1 locked (every control shown dimmed), 0 not, -1 unknown.
int local_IsHeaderPrintSettingON(HWND dialog);
BOOL uiDspHdr_HeaderListCustomDisp(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo);

// ---- Tables ---------------------------------------------------------------------------------

#define UI_STAMP_TAB_ROWS 18
extern const UiIdTbl UiIdTblStamp[UI_STAMP_TAB_ROWS];
extern const DWORD StampHelpPairs[];
extern const int StampDimOut[];
#define UI_STAMP_EDIT_ROWS 29
extern const UiIdTbl UiIdTblStampEdit[UI_STAMP_EDIT_ROWS];
extern const DWORD StampEditHelpPairs[];
extern const int StampEditDimOut[];
#define UI_HEADER_PRINT_ROWS 16
extern const UiIdTbl UiIdTblHeaderPrint[UI_HEADER_PRINT_ROWS];
extern const DWORD HeaderPrintHelpPairs[];
extern const int HeaderPrintDimOut[];
