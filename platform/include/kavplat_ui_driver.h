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
    // WM_CONTEXTMENU to the control (wParam the control, lParam the screen point at its
    // centre); KAVUI_KEY with VK_F1 on a control sends it WM_HELP (a HELPINFO).
    KAVUI_CONTEXT_MENU = 11,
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

// The loop hook: a tool that plays the user line by line, from inside the modal loops.
// Every modal loop (a dialog, a message box, a property sheet) calls it with
// KAVUI_LOOP_WAITING when its action queue is empty, before it would end as Escape
// would: the hook may do actions at once on the loop's window (KavUi_Do; a modal loop that
// an action opens runs inside that call and asks the hook in turn) or queue them. TRUE
// goes on with the loop (the posted queue pumped, the end looked for, the queue or the
// hook asked again), so the hook must have done something; FALSE lets the loop end as with
// an empty queue. KAVUI_LOOP_ENDED follows once the loop's window is destroyed, with what
// the call answers its caller.
enum KAVUI_LOOP_KIND {
    KAVUI_LOOP_DIALOG = 1,      // DialogBoxParamW, DialogBoxIndirectParamW
    KAVUI_LOOP_MESSAGE_BOX = 2, // MessageBoxW
    KAVUI_LOOP_SHEET = 3,       // PropertySheetW (and the common property-sheet interface)
};
enum KAVUI_LOOP_EVENT {
    KAVUI_LOOP_WAITING = 1,
    KAVUI_LOOP_ENDED = 2,
};
struct KAVUI_LOOP {
    int event;      // KAVUI_LOOP_EVENT
    int kind;       // KAVUI_LOOP_KIND
    HWND window;    // the dialog, box or sheet frame; for KAVUI_LOOP_ENDED no longer a window
    int templateId; // a dialog's template number; 0 for a template in memory or named by text
    INT_PTR result; // KAVUI_LOOP_ENDED: the dialog's result, the box's button, the sheet's 1 or 0
};
typedef BOOL(CALLBACK* KAVUI_LOOP_HOOK)(const KAVUI_LOOP* loop, void* context);
// Sets the hook (NULL: none) and makes the driver present; KavUi_Reset clears it.
KAVPLAT_API void WINAPI KavUi_SetLoopHook(KAVUI_LOOP_HOOK hook, void* context);

// The window's child windows in creation order (the tab order of a dialog's controls):
// their count, of which the first `max` are written to children (NULL with max 0 asks
// for the count); 0 for a window that does not exist.
KAVPLAT_API int WINAPI KavUi_ChildWindows(HWND hWnd, HWND* children, int max);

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

// ---- tree views, choosers, shell, help and cursors (docs/window-system.md) ----

// On a tree view, KAVUI_CHOOSE and KAVUI_DOUBLE_CLICK name the item by value = its handle
// ((int)(INT_PTR)hItem), or by value -1 and text: the first item whose text matches
// without case. A choice selects the item (TVN_SELCHANGINGW, TVN_SELCHANGEDW); a double
// click chooses it, then sends NM_DBLCLK and toggles an item with a button as
// KAVUI_EXPAND does. An item inside a collapsed branch is refused (ERROR_ACCESS_DENIED).
enum KAVUI_TREE_ACTION_KIND {
    KAVUI_EXPAND = 20, // a tree item's button: TVN_ITEMEXPANDINGW, expanded or collapsed, TVN_ITEMEXPANDEDW
};

// Answers for the file choosers (GetOpenFileNameW, GetSaveFileNameW), taken one per call
// in the order queued: a path chosen (NULL: the user cancels), or a failure with the
// CommDlgExtendedError code. Without a queued answer the machine's rule answers
// (docs/machine.md, "Choosers").
KAVPLAT_API void WINAPI KavUi_PushFileAnswer(LPCWSTR path);
KAVPLAT_API void WINAPI KavUi_PushFileError(DWORD error);
// Answers for ChooseColorW, likewise: a colour chosen, or the user cancels.
KAVPLAT_API void WINAPI KavUi_PushColorAnswer(COLORREF color);
KAVPLAT_API void WINAPI KavUi_PushColorCancel(void);

// A file chooser call as recorded; the texts point into the record (NULL where the call
// gave none) and live until KavUi_Reset.
struct KAVUI_FILE_CHOOSER_CALL {
    BOOL save; // GetSaveFileNameW
    HWND owner;
    LPCWSTR filter;    // the "name\0pattern\0...\0" list with its last NUL
    DWORD filterChars; // the list's length in characters, both final NULs counted
    DWORD filterIndex;
    LPCWSTR initialDir;
    LPCWSTR fileIn; // the file buffer on entry, read within nMaxFile
    LPCWSTR title;
    DWORD flags;
    LPCWSTR defExt;
    DWORD maxFile;
    BOOL result;
    DWORD error;     // CommDlgExtendedError after the call
    LPCWSTR fileOut; // the path written (empty when none)
};
KAVPLAT_API int WINAPI KavUi_FileChooserCalls(void);
KAVPLAT_API BOOL WINAPI KavUi_FileChooserCall(int index, KAVUI_FILE_CHOOSER_CALL* call);

struct KAVUI_COLOR_CHOOSER_CALL {
    HWND owner;
    COLORREF initial; // the colour the chooser starts with: rgbResult with CC_RGBINIT, else black
    DWORD flags;
    COLORREF custom[16];
    BOOL result;
    COLORREF chosen; // rgbResult after a TRUE answer
};
KAVPLAT_API int WINAPI KavUi_ColorChooserCalls(void);
KAVPLAT_API BOOL WINAPI KavUi_ColorChooserCall(int index, KAVUI_COLOR_CHOOSER_CALL* call);

// ShellExecuteW and WinHelpW calls as recorded (never run); texts as above.
struct KAVUI_SHELL_CALL {
    HWND hwnd;
    LPCWSTR verb, file, parameters, directory;
    INT show;
};
KAVPLAT_API int WINAPI KavUi_ShellCalls(void);
KAVPLAT_API BOOL WINAPI KavUi_ShellCall(int index, KAVUI_SHELL_CALL* call);
struct KAVUI_HELP_CALL {
    HWND hwnd;
    LPCWSTR file;
    UINT command;
    ULONG_PTR data;     // HELP_CONTEXT: the context; other commands: the value as given
    const DWORD* pairs; // HELP_CONTEXTMENU, HELP_WM_HELP: {id, context} pairs copied, without the {0, 0}
    int pairCount;
};
KAVPLAT_API int WINAPI KavUi_HelpCalls(void);
KAVPLAT_API BOOL WINAPI KavUi_HelpCall(int index, KAVUI_HELP_CALL* call);
// What the later calls answer (at the start and after KavUi_Reset: 42 and TRUE).
KAVPLAT_API void WINAPI KavUi_SetShellExecuteResult(INT_PTR result);
KAVPLAT_API void WINAPI KavUi_SetWinHelpResult(BOOL result);

// LoadCursorW and SetCursor calls as recorded.
struct KAVUI_CURSOR_CALL {
    BOOL set;         // SetCursor; else LoadCursorW
    UINT_PTR name;    // LoadCursorW: the cursor's number (0 for a name given as text)
    HCURSOR cursor;   // LoadCursorW: the answer; SetCursor: the cursor set
    HCURSOR previous; // SetCursor: the answer
};
KAVPLAT_API int WINAPI KavUi_CursorCalls(void);
KAVPLAT_API BOOL WINAPI KavUi_CursorCall(int index, KAVUI_CURSOR_CALL* call);
