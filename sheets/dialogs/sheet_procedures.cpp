// The dialog procedures of the sheets' dialogs: each hands every message to the
// dispatcher with its dialog number and window kind. The dialogs that take a slot of
// their own replace it here as their controls land.
#include "framework/ui_dispatch.h"
#include "framework/ui_tables.h"

namespace {

INT_PTR l_dispatch(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo, WORD kind) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, dlgNo, kind);
}

} // namespace

INT_PTR CALLBACK uiDlgPaper(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 1, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgOutput(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 2, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgGraphics(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 3, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgFont(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 4, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgInit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 5, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgOption(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 6, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgVersion(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 8, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgOhpSheet(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 10, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgLCC_Color(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 11, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgDetail(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 13, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgMargin(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 14, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgPosterBooklet(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 16, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgStampNew(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 18, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgStampEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 19, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgMixStaple(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 20, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgCoverSheet(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 21, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgSecurityPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 22, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgFontSubst(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 23, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgUserDefine(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 24, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgHeaderPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 25, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgBalance(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 26, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgICCProfile(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 27, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgFullScalePrinting(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 28, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgPrintPosition(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 29, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgUserAdd(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 35, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgUserEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 36, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgCoverInsert(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 37, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgFoldPaper(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 38, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgManualTray(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 40, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgPaperTypeForAPS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 41, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgSamplePrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 42, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgDelayPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 43, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgLorvetPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 44, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgInitRWC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 46, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgRWCDetail(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 47, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgCoverInsertKFinisher(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 48, UI_WIND_CHILD_DLG);
}
