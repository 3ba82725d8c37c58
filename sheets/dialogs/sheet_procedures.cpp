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

INT_PTR CALLBACK uiDlgInit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 5, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgOption(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 6, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgStampNew(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 18, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgStampEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 19, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgHeaderPrint(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 25, UI_WIND_CHILD_DLG);
}

INT_PTR CALLBACK uiDlgInitRWC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 46, UI_WIND_ROOT_TAB);
}

INT_PTR CALLBACK uiDlgRWCDetail(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatch(dialog, message, wParam, lParam, 47, UI_WIND_CHILD_DLG);
}
