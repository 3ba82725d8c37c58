// The UI driver: our own interface through which a test or a tool plays the user of
// the headless window system. Actions are pushed into a queue; every modal loop pulls
// them one by one, and KavUi_Do runs one at once on a dialog that is already open.
// Each action does what a user's would, the control's state first and then the
// notifications, and is refused on a hidden or disabled control (docs/window-system.md).
#pragma once

#include "winapi/windows_ui.h"

enum KAVUI_ACTION_KIND {
    KAVUI_CLICK = 1,        // a button: focus, then its state, then BN_CLICKED
    KAVUI_TYPE = 2,         // an edit or a combo's edit part: its whole text replaced by text
    KAVUI_CHOOSE = 3,       // a list or combo item (value = index; -1: the item whose text is text)
    KAVUI_DROP_CANCEL = 4,  // a combo opened and closed without a choice
    KAVUI_DOUBLE_CLICK = 5, // a list item (value = index)
    KAVUI_KEY = 6,          // a key (value = virtual key) on the control, or on the focus for id 0
    KAVUI_FOCUS = 7,        // the control takes the focus
    KAVUI_SCROLL = 8,       // a scroll bar or track bar: code SB_* in value, position in position
    KAVUI_SPIN = 9,         // an up-down control: value = +1 or -1
    KAVUI_END = 10,         // EndDialog(dialog, value), as a dialog's own code would
};

struct KAVUI_ACTION {
    int kind;     // KAVUI_ACTION_KIND
    int control;  // the control's id in the dialog (0: the dialog itself)
    int value;    // as the kind says
    int position; // SB_THUMBPOSITION and SB_THUMBTRACK: the position
    LPCWSTR text; // KAVUI_TYPE and KAVUI_CHOOSE by text; copied by KavUi_PushAction
};

// Runs the action on the dialog at once. FALSE with ERROR_CONTROL_ID_NOT_FOUND for an
// id the dialog lacks, ERROR_ACCESS_DENIED for a hidden or disabled control (or a
// read-only edit typed into), ERROR_INVALID_PARAMETER for an action the control's class
// does not take.
KAVPLAT_API BOOL WINAPI KavUi_Do(HWND hDlg, const KAVUI_ACTION* action);

// Queues an action for the next modal loops and makes the driver present: from now on a
// modal dialog without a dialog answerer is created and run. A loop whose queue is empty
// ends its dialog as Escape would (WM_COMMAND IDCANCEL), else with 0.
KAVPLAT_API void WINAPI KavUi_PushAction(const KAVUI_ACTION* action);
// Makes the driver present (or absent) without queuing anything.
KAVPLAT_API void WINAPI KavUi_SetDriverPresent(BOOL present);
// The message box that is open now (the innermost one), NULL when none is: for tests
// that look at a box while the driver runs it (KavUi_Do, KavPlat_SaveWindowPng).
KAVPLAT_API HWND WINAPI KavUi_MessageBoxWindow(void);
// Actions the modal loops refused since the last reset.
KAVPLAT_API int WINAPI KavUi_RefusedActions(void);

// Delivers the posted messages until the queue is empty; the number delivered.
KAVPLAT_API int WINAPI KavUi_PumpPosted(void);
// Sends WM_PAINT to every invalid window, parents before children; the number painted.
KAVPLAT_API int WINAPI KavUi_PaintInvalid(void);
// The window's backing bitmap (NULL before its first paint); owned by the window.
KAVPLAT_API HBITMAP WINAPI KavUi_BackingBitmap(HWND hWnd);

// A fresh window system: every window destroyed (WM_DESTROY sent), the queues, the
// registered classes, the driver and the system colours back to their start.
KAVPLAT_API void WINAPI KavUi_Reset(void);
// Windows alive, for tests that check nothing is left.
KAVPLAT_API int WINAPI KavUi_LiveWindows(void);
// Changes an entry of the system colour table (GetSysColor); KavUi_Reset restores it.
KAVPLAT_API void WINAPI KavUi_SetSysColor(int nIndex, DWORD color);

// The tools of a tool-tip window as it keeps them (the text points into the window).
KAVPLAT_API int WINAPI KavUi_ToolCount(HWND hTip);
KAVPLAT_API BOOL WINAPI KavUi_Tool(HWND hTip, int index, TOOLINFOW* tool);
