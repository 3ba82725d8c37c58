// The common property-sheet interface as a driver calls it: the library "compstui.dll"
// with its entry "CommonPropertySheetUIW", which calls the driver's sheet function back
// with a reason. Only the declarations a driver needs to call it.
#pragma once

#include "winapi/base.h"

#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3

#define CPSFUNC_ADD_HPROPSHEETPAGE 0

typedef LONG_PTR(WINAPI* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                          LPARAM lParam2);

struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason; // PROPSHEETUI_REASON_*
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
typedef PROPSHEETUI_INFO* PPROPSHEETUI_INFO;

// A driver's sheet function.
typedef LONG(WINAPI* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
// The interface's entry, found by name in "compstui.dll".
typedef LONG(WINAPI* PFN_CommonPropertySheetUIW)(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                                 LPDWORD pResult);

// ---- the interface's further functions and records, and its answers ----
#include "winapi/user.h"

#define CPSFUNC_ADD_PROPSHEETPAGEW 1
#define CPSFUNC_SET_RESULT 9

#define PROPSHEETUI_INFO_VERSION 0x0100

// The sheet's end, written through CommonPropertySheetUIW's pResult.
#define CPSUI_CANCEL 0
#define CPSUI_OK 1
// CommonPropertySheetUIW's answer on failure; the last error says why.
#define ERR_CPSUI_GETLASTERROR (-1)

// What the sheet function gives at PROPSHEETUI_REASON_GET_INFO_HEADER.
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004
struct PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags; // PSUIHDRF_*
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    union {
        HICON hIcon;
        ULONG_PTR IconID;
    };
};
typedef PROPSHEETUI_INFO_HEADER* PPROPSHEETUI_INFO_HEADER;

// The lParam of PROPSHEETUI_REASON_SET_RESULT: the handle given to CPSFUNC_SET_RESULT and
// its result.
struct SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
};
typedef SETRESULT_INFO* PSETRESULT_INFO;

// Test call (our own name): the CPSFUNC_SET_RESULT calls of the running or last common
// sheet, in order. The count; entry `index` into handle and result when it exists.
KAVPLAT_API int WINAPI KavUi_SheetSetResults(int index, HANDLE* handle, LRESULT* result);
