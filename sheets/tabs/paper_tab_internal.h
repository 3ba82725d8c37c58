// The handlers and type parameters of the Paper tab and the poster/booklet dialog, shared
// by the files of the tab and by its tests.
#pragma once

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/ui_controls.h"
#include "framework/ui_favorites_work.h"
#include "tabs/paper_tab.h"

#define UI_PRINT_TYPE_ROWS 5

extern const EditTbl EditTbl_Num_Zoom, EditTblCopies, EditTblPboBookletNumber, EditTblPboBookletMargin;
extern const uiRadioTbl RadioTblPapOrient, RadioTblPboPageComposeType, RadioTblPboBookletDirection,
    RadioTblPboBookletSeparate;
extern const uiButtonTbl ButtonPprUserAddSel, ButtonPprUserEditSel, ButtonSecurity, ButtonSample,
    ButtonLorvet, ButtonDelay;
// By print type (setting 334): 0 normal (opens nothing), 1 secure, 2 sample, 3 mailbox,
// 4 delay.
extern const UiIdTbl UiIdTblPrintTypeBtn[UI_PRINT_TYPE_ROWS];

// ---- Row handlers of the Paper tab -----------------------------------------------------

#define UI_ROW_HANDLER(name)                                                                                 \
    INT_PTR name(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,            \
                 const void* typeParam)

UI_ROW_HANDLER(uiPap_FreeToolInfo);
UI_ROW_HANDLER(uiEditZoom);
// 1 when the zoom edit may go on to the edit handler.
UI_ROW_HANDLER(uiEditZoomSetScale);
UI_ROW_HANDLER(uiPaperOutput);
UI_ROW_HANDLER(uiDspEditCopies);
UI_ROW_HANDLER(uiPap_NupOrient);
UI_ROW_HANDLER(uiPrintTypeBtn);
UI_ROW_HANDLER(uiPapUserSelComb);
UI_ROW_HANDLER(uiPapUadButton);
UI_ROW_HANDLER(uiPapUedButton);

// The character limit of the copies edit for a maximum: its number of decimal digits.
DWORD uiPap_CopiesDigits(LONG maximum);

// ---- Favorites ---------------------------------------------------------------------------

// The preset of the favorites presets (function 36888) whose name (its text before the
// last carriage return) equals the name: entries 1 up to the count less 1. 1 found with
// *entry, else 0.
int uiPap_GetCurrentUserDDDSelNo(Finfo* ddd, LPCWSTR name, LPWORD entry);
// The number of entries of the favorites presets, 0 when there are none.
WORD uiPap_PresetCount(Finfo* ddd);

// The index list after a driver upgrade: numbers whose favorite does not load and presets
// whose name is gone are dropped, in the old order; *position (setting 442) follows a
// dropped entry before it and becomes 1 when its own entry goes. `loads` and `keep` are
// asked per number. 1, or 0 (the list unchanged) on failure.
struct uiPapFavoriteProbe {
    LPVOID context;
    // 1 when the favorite loads; *preset 1 when it is a preset whose name is still one.
    int (*probe)(LPVOID context, WORD number, int* keep);
};
int uiPap_VersionUpList(WORD* list, WORD capacity, BYTE* position, const uiPapFavoriteProbe* probe);
int local_VersinUpCurrentUserUserInfo(HWND dialog, uiData* data, WORD* list, WORD capacity);
int local_uiPapUserSelComSelChange(uiMsgInfo* info, const UiIdTbl* row);

// ---- Poster/booklet dialog -------------------------------------------------------------

UI_ROW_HANDLER(uiPosterBookletShowChange);
UI_ROW_HANDLER(uiPosterBookletMakeHelpText);
UI_ROW_HANDLER(uiPosterBookletChangeFuncID);
// The booklet-only controls, each shown while the composition mask meets its own.
#define UI_PBO_BOOKLET_ONLY 5
extern const int uiPboBookletOnlyIds[UI_PBO_BOOKLET_ONLY];
