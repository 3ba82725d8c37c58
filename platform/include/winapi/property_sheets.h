// Property sheets: pages made from page records, the modal sheet with its frame (a tab
// strip, OK, Cancel, Apply and Help), the messages pages send to the frame and the
// notifications the frame sends them (docs/window-system.md, "Frame behaviours of
// property sheets"). Also the spooler's printer sheet and the test calls of the sheets.
#pragma once

#include "winapi/windows_ui.h"

struct PSP;
typedef PSP* HPROPSHEETPAGE;
struct PROPSHEETPAGEW;

// A page's callback: PSPCB_CREATE (hwnd NULL) before its dialog is made (0 refuses),
// PSPCB_RELEASE when its page handle is destroyed; ppsp is the page's own copy.
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, PROPSHEETPAGEW* ppsp);
#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
#define PSPCB_CREATE 2

// A page record. dwSize may be larger than the record: the bytes behind it are the
// caller's and are copied with it.
struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags; // PSP_*
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;          // a dialog template of hInstance, by name or number
        const DLGTEMPLATE* pResource; // with PSP_DLGINDIRECT
    };
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszTitle; // with PSP_USETITLE: a text, or a string number of hInstance
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback; // with PSP_USECALLBACK
    UINT* pcRefParent;
};
typedef PROPSHEETPAGEW* LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

#define PSP_DEFAULT 0x0000
#define PSP_DLGINDIRECT 0x0001
#define PSP_USEHICON 0x0002
#define PSP_USEICONID 0x0004
#define PSP_USETITLE 0x0008
#define PSP_RTLREADING 0x0010
#define PSP_HASHELP 0x0020
#define PSP_USEREFPARENT 0x0040
#define PSP_USECALLBACK 0x0080

typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam);

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags; // PSH_*
    HWND hwndParent;
    HINSTANCE hInstance;
    union {
        HICON hIcon;
        LPCWSTR pszIcon;
    };
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage; // with PSH_USEPSTARTPAGE: the title of the start page
    };
    union {
        LPCPROPSHEETPAGEW ppsp; // with PSH_PROPSHEETPAGE: nPages records, each dwSize long
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
};
typedef PROPSHEETHEADERW* LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

#define PSH_DEFAULT 0x0000
#define PSH_PROPTITLE 0x0001
#define PSH_USEHICON 0x0002
#define PSH_USEICONID 0x0004
#define PSH_PROPSHEETPAGE 0x0008
#define PSH_WIZARD 0x0020
#define PSH_USEPSTARTPAGE 0x0040
#define PSH_NOAPPLYNOW 0x0080
#define PSH_USECALLBACK 0x0100
#define PSH_HASHELP 0x0200
#define PSH_MODELESS 0x0400

// ---- notifications from the frame to a page: WM_NOTIFY with a PSHNOTIFY ----
struct PSHNOTIFY {
    NMHDR hdr; // hwndFrom = the frame, idFrom 0
    LPARAM lParam;
};
typedef PSHNOTIFY* LPPSHNOTIFY;

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

// ---- messages to the frame ----
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)

// Control ids of the frame.
#define ID_APPLY_NOW 0x3021
#ifndef IDHELP
#define IDHELP 9
#endif
#define KAVUI_SHEET_TABS 0x3020 // the frame's tab strip

// Errors of the sheets: a page whose callback refused its creation, a page handle of a
// running sheet.
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif

#define PropSheet_Changed(hDlg, hwnd) SendMessageW(hDlg, PSM_CHANGED, (WPARAM)(hwnd), 0)
#define PropSheet_UnChanged(hDlg, hwnd) SendMessageW(hDlg, PSM_UNCHANGED, (WPARAM)(hwnd), 0)
#define PropSheet_SetCurSel(hDlg, hpage, index)                                                              \
    SendMessageW(hDlg, PSM_SETCURSEL, (WPARAM)(index), (LPARAM)(hpage))
#define PropSheet_GetCurrentPageHwnd(hDlg) ((HWND)SendMessageW(hDlg, PSM_GETCURRENTPAGEHWND, 0, 0))
#define PropSheet_GetTabControl(hDlg) ((HWND)SendMessageW(hDlg, PSM_GETTABCONTROL, 0, 0))

// A page handle with a copy of the record; NULL with ERROR_INVALID_PARAMETER for a
// record shorter than PROPSHEETPAGEW.
KAVPLAT_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// Destroys a page handle that was not handed to a sheet (PSPCB_RELEASE first).
KAVPLAT_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPage);
// Runs the sheet modally: 1 after OK, 0 after Cancel, -1 with a last error for a bad
// header or a page without its template. The page handles given are the sheet's and
// are destroyed when it ends.
KAVPLAT_API INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header);

// ---- the spooler's printer sheet ----
typedef BOOL(WINAPI* PFN_PrinterProperties)(HWND hWnd, HANDLE hPrinter);
// The printer's configuration library shows its printer sheet through its export
// "PrinterProperties"; FALSE with ERROR_INVALID_HANDLE for a handle that is no
// printer's, ERROR_UNKNOWN_PRINTER_DRIVER when the library is missing or lacks it.
KAVPLAT_API BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter);

// ---- test calls (our own names) ----
// The PSM_CHANGED calls page `page` (0 the first) of the sheet made: hSheet a running
// sheet's frame, or NULL for the sheet that ended last; -1 for no such sheet or page.
KAVPLAT_API int WINAPI KavUi_SheetChangedCalls(HWND hSheet, int page);
// The record a live page handle keeps (its first sizeof(PROPSHEETPAGEW) bytes); FALSE for
// a handle that is not alive.
KAVPLAT_API BOOL WINAPI KavUi_PageRecord(HPROPSHEETPAGE page, PROPSHEETPAGEW* record);
// Page handles alive (made and not yet destroyed), for tests that check none is left.
KAVPLAT_API int WINAPI KavUi_LivePages(void);
