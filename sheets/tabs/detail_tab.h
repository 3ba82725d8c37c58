// The Detail tab of the document sheet (dialog 13) with its sub-dialogs: the font dialog
// (4), the version dialog (8), and the TrueType substitution dialog (23) of the printer
// sheet. The rows of each dialog and the handlers of their own.
#pragma once

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/scroll.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_tables.h"

// ---- Detail tab (dialog 13) ------------------------------------------------------------

#define UI_DETAIL_ROWS 14
#define UI_DETAIL_CONFIG_ENTRIES 35
extern const uiDspInfo DspInfoDtlConfig[UI_DETAIL_CONFIG_ENTRIES];
extern const UiIdTbl UiIdTblDetail[UI_DETAIL_ROWS];
extern const DWORD DtlHelpPairs[];
extern const int uiDimOutDetAll[];
extern const EditTbl EditTblMailAddress, EditTblAppZoom;
extern const uiButtonTbl ButtonDtlConfigFont, ButtonDtlVersion;

INT_PTR uiDspDtl_ConfigList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiDspDtl_ConfigSet(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam);
INT_PTR uiDspDtl_MailAddressEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row, const void* typeParam);
INT_PTR uiDspDtl_FontBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam);
INT_PTR uiDspDtl_VersionBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiDspDtl_AppZoomEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam);
INT_PTR uiDspDtl_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam);

// ---- Font dialog (dialog 4) ------------------------------------------------------------------

#define UI_FONT_ROWS 6
extern const UiIdTbl UiIdTblFont[UI_FONT_ROWS];
extern const uiRadioTbl UiRadioTblFnt;
extern const DWORD FntHelpPairs[];
extern const int uiDimOutFont[];
INT_PTR uiFntInitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                        uiDspPrpInfo* dispatch);

// ---- TrueType substitution dialog (dialog 23) ---------------------------------------------

#define UI_FONT_SUBST_ROWS 5
extern const UiIdTbl UiIdTblFontSubst[UI_FONT_SUBST_ROWS];
extern const DWORD FontSubstHelpPairs[];
INT_PTR uiDlgFontSubst_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                  uiDspPrpInfo* dispatch);
INT_PTR uiDlgFontSubst_Command(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                               uiDspPrpInfo* dispatch);
// Builds the sheet's font information (the screen's TrueType faces, the printer's table,
// the printer fonts): 1, or 0 with nothing left behind.
int uiInitFontInfo(HWND dialog, uiData* data);
// Refills list 1223 from the font information; 1, 0 on failure.
int uiInitFontLB(HWND dialog, uiData* data);
// Selects the row and shows its printer font in list 1268.
int uiSelectFontLB(HWND dialog, uiData* data, int line);
// Gives the face of the row the printer font (0: none) in the working table and rebuilds
// the row; 1, or 0 when the table could not be changed (the row keeps its text).
int uiUpdateFontLB(HWND dialog, uiData* data, int line, WORD printerFont);
INT_PTR uiFontSubstList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiPRNFontSubstCombo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiFontSubstOK(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam);
INT_PTR uiFontSubstCANCEL(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam);
INT_PTR uiFontSubstDEFAULT(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam);

// ---- Version dialog (dialog 8) ------------------------------------------------------------

#define UI_VERSION_ROWS 2
extern const UiIdTbl UiIdTblVersion[UI_VERSION_ROWS];
extern const DWORD VersionHelpPairs[];
INT_PTR uiDlgVersion_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                uiDspPrpInfo* dispatch);
INT_PTR uiDlgVersion_PaintDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                 uiDspPrpInfo* dispatch);
INT_PTR uiDlgVersion_Destroy(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                             uiDspPrpInfo* dispatch);
// Printer-information string 38 into text (at most chars characters with the NUL): 1.
int local_setProductString(Finfo* ddd, LPWSTR text, int chars);
// "%s %s\n%s\n\n%s" of printer-information 31, the version number, string 384 and
// printer-information 32: 1.
int local_setVersionString(HWND dialog, Finfo* ddd, LPWSTR text, int chars);
// String 490 with 2, 5, 5, 16 and the description's version number: 1.
int local_setVersionNum(Finfo* ddd, LPWSTR text, int chars);
// The number string 490 receives for a packed description version: the build alone for
// a version 2.5, else the packed value.
DWORD local_VersionNumberArgument(DWORD packed);
void local_DspSpecialComment(uiMsgInfo* info, HWND dialog, Finfo* ddd);
