// The small dialogs of the Output tab: mixed staple, transparency separators, cover
// sheet, fold, manual tray and paper-type preference, with the handlers of their own.
#pragma once

#include "controls/checks_radios.h"
#include "framework/ui_data.h"

extern const uiRadioTbl RadioTblMixPunchHolesNum, RadioTblFprDirection;

#define UI_MIX_STAPLE_ROWS 14
#define UI_OHP_SHEET_ROWS 8
#define UI_COVER_SHEET_ROWS 7
#define UI_FOLD_PAPER_ROWS 7
#define UI_MANUAL_TRAY_ROWS 3
#define UI_PAPER_TYPE_APS_ROWS 1
extern const UiIdTbl UiIdTblMixStaple[UI_MIX_STAPLE_ROWS], UiIdTblOhpSheet[UI_OHP_SHEET_ROWS],
    UiIdTblCoverSheet[UI_COVER_SHEET_ROWS], UiIdTblFoldPaper[UI_FOLD_PAPER_ROWS],
    UiIdTblManualTray[UI_MANUAL_TRAY_ROWS], UiIdTblPaperTypeForAPS[UI_PAPER_TYPE_APS_ROWS];
extern const DWORD HelpIdMixStaple[], HelpIdOhpSheet[], HelpIdCoverSheet[], HelpIdFoldPaper[],
    HelpIdManualTray[], HelpIdPaperTypeForAPS[];
extern const int DimOutMixStaple[];

INT_PTR uiMixPaperSize(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam);
INT_PTR uiMixStapleHelp(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiDspCovHelp(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                     const void* typeParam);
INT_PTR uiFprDirectionFrame(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiFprDirection(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam);

// The staple note's string: 441 or 442 (748 or 749 with the other staple unit), or 0 for
// no text; from paper, orientation, 328 and 437.
UINT uiMix_StapleHelpString(DWORD paper, DWORD orientation, DWORD mixedOrientation, DWORD rotation,
                            BOOL otherUnit);
// 1 when the cover sheet's note is due.
BOOL uiCov_NoteShown(DWORD cover, DWORD tray, DWORD duplex, BYTE paperDuplex);
// The direction setting of a fold kind: 449, 450 or 0 for none.
WORD uiFpr_DirectionOfKind(DWORD kind);
// The setting the fold radios stand for now: 1 with *id, 0 when the kind has none or
// cannot be read.
int local_DecideDirectionID(const uiMsgInfo* info, LPWORD id);
// The short-cut string of a direction button, 0 for none.
UINT local_ShortCutID(WORD settingId, int button);
// The caption of a direction button: the item name and the short-cut text, each cut to
// its limit (63 characters in all, 7 of the short-cut).
#define UI_FPR_CAPTION_CHARS 63
#define UI_FPR_SHORTCUT_CHARS 7
void uiFpr_MakeCaption(LPCWSTR itemName, LPCWSTR shortCut, LPWSTR out);
