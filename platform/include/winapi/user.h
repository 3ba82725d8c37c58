// Windows of the user interface, as far as there are any: no window is active yet, and
// message boxes and modal dialogs are recorded and answered without waiting
// (docs/machine.md).
#pragma once

#include "winapi/base.h"

// Buttons (the low four bits of the type).
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNO 0x00000004L
// Icons.
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040L
#define MB_SETFOREGROUND 0x00010000L

// Answers.
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// NULL: no window is active.
KAVPLAT_API HWND WINAPI GetActiveWindow(void);

// Appends the box to the machine's message box log ("<root>/messageboxes.log", one
// UTF-8 line per box: the type as 0x%08X, TAB, the caption, TAB, the text; CR, LF and
// TAB in caption and text written as \r, \n and \t; a NULL caption is "Error") and
// answers at once: the machine setting "MessageBoxAnswer" (REG_DWORD) when present,
// else the box's first button (IDOK for MB_OK and MB_OKCANCEL, IDYES for MB_YESNO).
KAVPLAT_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Host path of the current machine's message box log (it exists after the first box).
KAVPLAT_API const char* KavPlat_MessageBoxLogPath(void);

// Answers every box of the process in place of the machine setting: called with the
// box's window, text, caption and type and the context given here, after the box is
// logged; its return value is the box's answer. NULL restores the machine setting.
typedef int (*KAVPLAT_MESSAGEBOX_ANSWERER)(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType,
                                           void* context);
KAVPLAT_API void KavPlat_SetMessageBoxAnswerer(KAVPLAT_MESSAGEBOX_ANSWERER answerer, void* context);

// ---- modal dialogs ----

typedef INT_PTR(CALLBACK* DLGPROC)(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the modal dialog of the template (a number made with MAKEINTRESOURCEW, or a name)
// with dwInitParam as its parameter. No dialog is shown: the call is appended to the
// machine's dialog log ("<root>/dialogs.log", one UTF-8 line per dialog: the template's
// number or name, TAB, the answer) and answered at once by the process's dialog answerer,
// which stands in for the dialog and its user and may change the block dwInitParam points
// to, as the dialog would; its return value is the dialog's end value. Without an
// answerer the answer is 0, as when the user cancels. A NULL template or procedure: -1
// with ERROR_INVALID_PARAMETER, and no line.
KAVPLAT_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                           DLGPROC lpDialogFunc, LPARAM dwInitParam);

// Answers every dialog of the process: called with the call's arguments and the context
// given here. NULL takes the answerer away again.
typedef INT_PTR (*KAVPLAT_DIALOG_ANSWERER)(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                           DLGPROC lpDialogFunc, LPARAM dwInitParam, void* context);
KAVPLAT_API void KavPlat_SetDialogAnswerer(KAVPLAT_DIALOG_ANSWERER answerer, void* context);

// ---- icons ----

struct HICON__;
typedef HICON__* HICON;
// An icon of the module: an AND mask (1 bit per pixel) and the colour bits (planes x
// bits per pixel), both as rows top row first, each padded to 2 bytes; the rows are
// copied. 0 extents, planes other than 1 or bits other than 1, 4, 8, 16, 24, 32 fail
// with ERROR_INVALID_PARAMETER. Freed with DestroyIcon.
KAVPLAT_API HICON WINAPI CreateIcon(HINSTANCE hInstance, int nWidth, int nHeight, BYTE cPlanes,
                                    BYTE cBitsPixel, const BYTE* lpbANDbits, const BYTE* lpbXORbits);
KAVPLAT_API BOOL WINAPI DestroyIcon(HICON hIcon);

// The icon's parts: two new bitmaps of its mask and its colour rows (GetBitmapBits gives
// them back as CreateIcon took them), freed by the caller with DeleteObject.
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
KAVPLAT_API BOOL WINAPI GetIconInfo(HICON hIcon, ICONINFO* piconinfo);
