// The icon control: subclassed while its page is active, it shows the icon of its
// setting's current item. The icon is set when the display is renewed, never while the
// control paints, so that setting it cannot start another paint.
#include "controls/icon.h"

#include "controls/buttons.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "winapi/gdi_drawing.h"
#include "winapi/property_sheets.h"

// Connects a static picture control to one setting's select information: the icon and palette come
// from the item selected now. When the page becomes active, the control's window procedure is
// stored, the control is sized for an icon and, where the table asks for it, subclassed; Apply or
// Reset puts the procedure back. The stored procedure is the shared state: it tells the subclass
// where to forward messages and tells the dispatcher that the control is already set up. Updates
// and palette messages go through one renewal, which realizes the palette first and then sets the
// icon.
const uiIconTbl IconPrintArea = {1, 0, 0};
const uiIconTbl IconMnlOrt = {1, 0, 0};
const uiIconTbl IconCviPaperOrient = {1, 0, 0};
const uiIconTbl IconDtlDocumentMonitor = {1, 0, 0};

namespace {
constexpr int kKeepKind = 2;

// Null means that no procedure is stored for this control: before a successful uiIconInit, or
// after uiIconEnd.
WNDPROC l_saved(HWND dialog, int controlId) {
    return reinterpret_cast<WNDPROC>(uiTabGetCtlKeepDataX(kKeepKind, dialog, DWORD(controlId), dialog));
}
} // namespace

int uiIconGetIconInfo(HWND dialog, const UiIdTbl* row, DWORD, int item, HICON* icon) {
    if (icon == nullptr)
        return 0;
    *icon = nullptr;
    const CdmSelectItemInfo* sel = uiGetNowSelInfo(dialog, row);
    if (sel == nullptr)
        return 0;
    // Any item from 0 up is used as given; a negative one stands for the position selected now.
    const int n = item >= 0 ? item : uiTabGetDspSelItemPosByShowPos(dialog, row);
    *icon = cdmGetIconHandle(sel, n);
    return *icon != nullptr ? 1 : 0;
}

int uiIconSelectDispPaint(HWND control, HWND dialog, int controlId) {
    // Set to "none" before the call, so that a dialog which does not answer the message is noticed
    // and no row is looked up.
    DWORD dlgNo = DWORD(UI_DLGNO_NONE);
    SendMessageW(dialog, UI_MSG_GET_DLGNO, 0, reinterpret_cast<LPARAM>(&dlgNo));
    if (int(dlgNo) == UI_DLGNO_NONE)
        return 0;
    const UiIdTbl* row = uiSameIdTbl(dialog, int(dlgNo), controlId);
    HICON icon = nullptr;
    if (row == nullptr || !uiIconGetIconInfo(dialog, row, 0, -1, &icon))
        return 0;
    // The same handle is not set again, which spares the control a needless redraw.
    if (reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0)) == icon)
        return 0;
    SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return 1;
}

LRESULT CALLBACK uiIconSelectDispProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = GetParent(control);
    WNDPROC saved = l_saved(dialog, GetDlgCtrlID(control));
    // The stored procedure does not see this message; the default handling alone shows or hides
    // the control.
    if (message == WM_SHOWWINDOW) {
        DefWindowProcW(control, message, wParam, lParam);
        return 0;
    }
    if (saved == nullptr)
        return DefWindowProcW(control, message, wParam, lParam);
    return CallWindowProcW(saved, control, message, wParam, lParam);
}

int uiIconInit(HWND dialog, uiMsgInfo*, const UiIdTbl* row, const uiIconTbl* table) {
    if (row == nullptr || table == nullptr)
        return 0;
    HWND control = GetDlgItem(dialog, row->controlId);
    const CdmSelectItemInfo* sel = uiGetNowSelInfo(dialog, row);
    if (control == nullptr || sel == nullptr || sel->count < 1)
        return 0;
    auto* proc = reinterpret_cast<LPVOID>(GetWindowLongPtrW(control, GWLP_WNDPROC));
    // Stored before the subclass goes in, because uiIconSelectDispProc looks it up for each
    // message. If storing fails, the control is left as it was.
    if (uiTabAddCtlKeepDataX(kKeepKind, dialog, DWORD(row->controlId), dialog, proc) < 0)
        return 0;
    RECT window{}, client{};
    GetWindowRect(control, &window);
    GetClientRect(control, &client);
    // The frame is what the window has beyond its client area: a window 36 wide with a client area
    // of 32 gives 4, so a 32 pixel icon needs 36 again.
    const int borderX = (window.right - window.left) - (client.right - client.left);
    const int borderY = (window.bottom - window.top) - (client.bottom - client.top);
    SetWindowPos(control, nullptr, 0, 0, GetSystemMetrics(SM_CXICON) + borderX,
                 GetSystemMetrics(SM_CYICON) + borderY, SWP_NOMOVE | SWP_NOZORDER);
    if (table->selfPaint == 1)
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(uiIconSelectDispProc));
    return 1;
}

int uiIconEnd(HWND dialog, uiMsgInfo*, const UiIdTbl* row, const uiIconTbl*) {
    if (row == nullptr)
        return 0;
    WNDPROC saved = l_saved(dialog, row->controlId);
    if (saved == nullptr)
        return 0;
    // Put back before the entry is deleted; the other way round, the subclass would find nothing
    // to forward to and fall back to the default procedure.
    if (HWND control = GetDlgItem(dialog, row->controlId))
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
    uiTabDelCtlKeepDataX(kKeepKind, dialog, DWORD(row->controlId), dialog);
    return 1;
}

int uiIconDoRealize(HWND dialog, HWND control, const UiIdTbl* row) {
    const CdmSelectItemInfo* sel = uiGetNowSelInfo(dialog, row);
    HPALETTE palette = cdmGetPaletteHandle(sel, uiTabGetDspSelItemPosByShowPos(dialog, row));
    if (control == nullptr || palette == nullptr)
        return 0;
    HDC dc = GetDC(control);
    if (dc == nullptr)
        return 0;
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    const UINT n = RealizePalette(dc);
    // The old palette goes back into the device context before it is released, so the item's
    // palette is not left selected there.
    SelectPalette(dc, old, FALSE);
    ReleaseDC(control, dc);
    return n == GDI_ERROR ? 0 : int(n);
}

int uiIconUpdate(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const uiIconTbl* table) {
    if (row == nullptr || table == nullptr)
        return 0;
    // The constraint display runs only with constFlag bit 0 set and suppress bit 0 clear; when it
    // fails, icon and picture stay unchanged.
    if ((table->constFlag & 1) && !(table->suppress & 1) && !uiCtl_ApplyRowConst(info, row, FALSE, nullptr))
        return 0;
    HWND control = GetDlgItem(dialog, row->controlId);
    if (control == nullptr)
        return 0;
    if (table->selfPaint == 1)
        uiIconSelectDispPaint(control, dialog, row->controlId);
    InvalidateRect(control, nullptr, TRUE);
    return 1;
}

INT_PTR uiIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const void* typeParam) {
    const auto* table = static_cast<const uiIconTbl*>(typeParam);
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND control = GetDlgItem(dialog, row->controlId);
    auto renew = [&]() {
        const int n = uiIconDoRealize(dialog, control, row);
        uiIconUpdate(dialog, info, row, table);
        return n;
    };
    switch (message) {
        case WM_NOTIFY: {
            const int code = uiCtl_NotifyCode(lParam);
            if (code == int(PSN_SETACTIVE)) {
                // Initialized only when nothing is stored: a second uiIconInit on a subclassed
                // control would read the subclass itself as the procedure to save, and forwarding
                // would then call itself without end.
                if (l_saved(dialog, row->controlId) != nullptr || uiIconInit(dialog, info, row, table))
                    renew();
            } else if (code == int(PSN_APPLY) || code == int(PSN_RESET)) {
                // The saved procedure comes back; the answer stays the default so that
                // Apply and Cancel are not refused.
                uiIconEnd(dialog, info, row, table);
            }
            return 0;
        }
        case UI_MSG_QUERY_NEW_PALETTE:
            return renew();
        case UI_MSG_PALETTE_CHANGED:
            // wParam names the window that caused the palette change. Answering the control's own
            // change would realize again and could go round in a loop.
            if (reinterpret_cast<HWND>(wParam) == control)
                return 0;
            return renew();
        case UI_MSG_UPDATE:
            renew();
            return 0;
        case UI_MSG_TARGET_1:
            if (lParam == 0)
                return 1;
            *reinterpret_cast<const uiIconTbl**>(lParam) = table;
            return 0;
        default:
            return 0;
    }
}
