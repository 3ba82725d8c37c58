// The Paper tab (dialog 1): its control rows and the handlers it adds to the framework's
// (zoom, paper lists, copies, page order, print type, favorites with their add and edit
// buttons), and the poster/booklet dialog (dialog 16) that its button 1352 opens.
#pragma once

#include "framework/ui_dispatch.h"

// ---- Paper tab ---------------------------------------------------------------------------

// The root-tab slots the tab puts its own handlers into: WM_INITDIALOG runs the root
// initialisation and then makes the page's tray tool tips; PSN_SETACTIVE renews the tool
// tips and runs the framework's set-active. Any other message answers 1.
INT_PTR uiPapInitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                        uiDspPrpInfo* dispatch);
INT_PTR uiPapSetActive(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                       uiDspPrpInfo* dispatch);

// The control rows of the tab, the preview rows at their places among them.
#define UI_PAPER_ROWS 31
extern const UiIdTbl UiIdTblPaper[UI_PAPER_ROWS];
extern const DWORD uiPaperHelpPairs[];
extern const int uiPaperDimOut[];

// ---- Poster/booklet dialog ---------------------------------------------------------------

#define UI_POSTER_BOOKLET_ROWS 40
extern const UiIdTbl UiIdTblPosterBooklet[UI_POSTER_BOOKLET_ROWS];
extern const DWORD uiPosterBookletHelpPairs[];
extern const int uiPosterBookletDimOut[];
