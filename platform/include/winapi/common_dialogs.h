// The file and colour choosers. Nothing is shown: each call is recorded and answered by
// the UI driver's queue of answers, else by the machine's rule (docs/machine.md,
// "Choosers"; docs/window-system.md, "Choosers, shell and help").
#pragma once

#include <cstddef>

#include "winapi/windows_ui.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// The file chooser's record, in the field order of the platform's.
struct OPENFILENAMEW {
    DWORD lStructSize; // sizeof(OPENFILENAMEW) or OPENFILENAME_SIZE_VERSION_400W
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;      // pairs "name\0pattern\0", ended by one more NUL
    LPWSTR lpstrCustomFilter; // not used
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;    // 1-based pair of lpstrFilter
    LPWSTR lpstrFile;      // in: the initial name; out: the chosen full path
    DWORD nMaxFile;        // lpstrFile's size in characters, with its NUL
    LPWSTR lpstrFileTitle; // out, when given: the chosen name without its folder
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;         // OFN_*
    WORD nFileOffset;    // out: where the name begins in lpstrFile, in characters
    WORD nFileExtension; // out: where the extension begins (after the dot)
    LPCWSTR lpstrDefExt; // the save chooser appends it to a name without extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook; // never called: nothing is shown
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_EXPLORER 0x00080000

// The colour chooser's record.
struct CHOOSECOLORW {
    DWORD lStructSize; // sizeof(CHOOSECOLORW)
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;     // in with CC_RGBINIT: the initial colour; out: the chosen one
    COLORREF* lpCustColors; // 16 custom colours
    DWORD Flags;            // CC_*
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook; // never called
    LPCWSTR lpTemplateName;
};
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004

// CommDlgExtendedError codes.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_DIALOGFAILURE 0xFFFF
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003 // the first WORD of lpstrFile holds the size needed

// TRUE with the chosen path in lpstrFile (and nFileOffset, nFileExtension,
// lpstrFileTitle); FALSE when the user cancels (CommDlgExtendedError 0) or the call
// fails (CommDlgExtendedError the reason).
KAVPLAT_API BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW* lpofn);
KAVPLAT_API BOOL WINAPI GetSaveFileNameW(OPENFILENAMEW* lpofn);
// TRUE with the chosen colour in rgbResult; FALSE as for the file choosers.
KAVPLAT_API BOOL WINAPI ChooseColorW(CHOOSECOLORW* lpcc);
// The reason the last chooser call gave FALSE; 0 after a success or a cancel.
KAVPLAT_API DWORD WINAPI CommDlgExtendedError(void);
