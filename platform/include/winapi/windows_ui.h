// The headless window system: windows and their messages, the dialog manager and the
// standard controls' state and notifications (docs/window-system.md). Nothing is shown;
// every window keeps its state, and a UI driver (kavplat_ui_driver.h) plays the user.
// The window system belongs to the one thread that uses it.
#pragma once

#include "winapi/base.h"
#include "winapi/gdi_drawing.h"
#include "winapi/user.h"
#include "winapi/window_painting.h"

#ifndef ERROR_INVALID_WINDOW_HANDLE
// The guard keeps a definition that an earlier header may already have made; the window errors
// below have no such guard.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

// The DWORD cast stops sign extension when the 32-bit value widens to 64 bits: MAKELONG(0, 0x8000)
// taken as signed would become 0xFFFFFFFF80000000, with the cast it stays 0x80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// Because of the same cast a negative half does not make the whole negative: MAKELPARAM(5, -1) is
// 0xFFFF0005. A receiver that expects signed coordinates has to read each 16-bit half as a short.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

// Returns the message's answer itself, unlike a DLGPROC, which says whether it handled the message
// and leaves most answers in DWLP_MSGRESULT.
typedef LRESULT(CALLBACK* WNDPROC)(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Left incomplete on purpose of type checking: each handle is a pointer to its own struct, so
// passing an HCURSOR where an HMENU is wanted does not compile.
struct HMENU__;
typedef HMENU__* HMENU;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
typedef WORD ATOM;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Stands first in larger notification blocks such as NMTREEVIEWW, so a WM_NOTIFY handler can read
// lParam as an NMHDR, look at code, and then cast to the full type.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Filled by BeginPaint; the same block goes back to EndPaint, so keep it unchanged between the two
// calls.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Travels both ways: the control fills in the identifying fields, and the owner answers
// WM_MEASUREITEM by writing itemHeight (and itemWidth where it matters) into the block.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};

// CtlType holds an ODT_ value, itemAction ODA_ bits and itemState ODS_ bits. In Win32 itemID is
// (UINT)-1 when there is no item to draw, so test it before using it as an index.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

struct SCROLLINFO {
    // Set to sizeof(SCROLLINFO) before a call; fMask then picks which of the other fields are read
    // or filled in.
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

// A tool of a tool-tip window; the text is a copy kept by the window.
struct TOOLINFOW {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    // Pointer-sized because with TTF_IDISHWND it carries a window handle instead of a number.
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPWSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};

// ---- in-memory dialog templates: WORD-packed records, items DWORD-aligned ----
#pragma pack(push, 2)
struct DLGTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    // Position and size are in dialog units, which depend on the dialog's font, not in pixels; see
    // MapDialogRect.
    short x;
    short y;
    short cx;
    short cy;
};
// The packing gives this struct 2-byte alignment, yet each record starts on a 4-byte boundary of
// the template. Code walking the items has to round up after the variable-length class, title and
// data: a record ending at offset 46 is followed by one at 48.
struct DLGITEMTEMPLATE {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
};
#pragma pack(pop)
// Both add up to 18 bytes: two DWORDs (8) and five 16-bit fields (10). With default alignment they
// would be padded to 20, and the variable data behind them would be read two bytes too late.
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);
// The resource type as a plain number; RT_DIALOG is the same number dressed as a string pointer,
// which must not be dereferenced.
#define RT_DIALOG_ID 5
#define RT_DIALOG MAKEINTRESOURCEW(5)

// ---- window styles ----
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
// This is WS_BORDER | WS_DLGFRAME, so test it with (style & WS_CAPTION) == WS_CAPTION; a mere
// non-zero test also accepts a window that has just a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
// Starts a group that runs up to the next control with this style; the groups bound arrow-key
// movement and the set of radio buttons that exclude each other.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_CLIENTEDGE 0x00000200L
#define DS_MODALFRAME 0x80L
// Says that the template carries a font size and face name after its title. Without the bit those
// fields are absent, so a parser must not step over them.
#define DS_SETFONT 0x40L
#define DS_CONTROL 0x0400L

// The bare literal does not fit a 32-bit int and would be unsigned; the cast gives the most
// negative int, matching the type of X and nWidth.
#define CW_USEDEFAULT ((int)0x80000000)

// ---- window slots ----
#define GWLP_WNDPROC (-4)
// Negative indexes name slots of the window itself; indexes from 0 up are byte offsets into its
// extra bytes, where a dialog keeps the DWLP_ values.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
// The three dialog slots are 8 bytes apart because each holds a pointer-sized value: result at 0,
// procedure at 8, user data at 16. Use the LongPtr calls for them.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

// ---- messages ----
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
// Sent to the owner of a list box with LBS_WANTKEYBOARDINPUT. In Win32 the answer -1 asks for the
// default action, -2 says the key is dealt with, and 0 or more is the item to act on.
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
// lParam points to the sender's block, which need not outlive the call, so this message is sent
// and not posted; copy what must be kept.
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
// lParam is the dwInitParam of the creating call. Answering TRUE lets the dialog manager set the
// first focus; answer FALSE after calling SetFocus yourself.
#define WM_INITDIALOG 0x0110
// For a control, wParam has its id in the low word and the notification code in the high word,
// lParam its window: EN_CHANGE from control 5 gives 0x03000005.
#define WM_COMMAND 0x0111
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
// Numbers from here up mean different things to different classes: DM_GETDEFID and TBM_GETPOS are
// both 0x0400. Send them only to a window whose class is known.
#define WM_USER 0x0400
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F1 0x70

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

// These flags switch parts off: with SWP_NOSIZE | SWP_NOZORDER (0x0005) SetWindowPos ignores cx,
// cy and hWndInsertAfter and just moves the window.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

// ---- buttons ----
#define BS_PUSHBUTTON 0x0L
#define BS_DEFPUSHBUTTON 0x1L
#define BS_CHECKBOX 0x2L
#define BS_AUTOCHECKBOX 0x3L
#define BS_RADIOBUTTON 0x4L
#define BS_3STATE 0x5L
#define BS_AUTO3STATE 0x6L
#define BS_GROUPBOX 0x7L
#define BS_AUTORADIOBUTTON 0x9L
#define BS_OWNERDRAW 0xBL
// Button types are values, not bits: BS_AUTOCHECKBOX (3) contains BS_CHECKBOX (2). Mask the style
// first, then compare for equality.
#define BS_TYPEMASK 0xFL
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
// Acts as a user's click, BN_CLICKED to the parent included, whereas BM_SETCHECK changes the state
// without that notification.
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5

// ---- statics ----
#define SS_LEFT 0x0L
#define SS_ICON 0x3L
// Five bits wide, one more than for buttons, since types such as SS_ETCHEDFRAME (0x12) go past
// 0xF.
#define SS_TYPEMASK 0x1FL
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171

// ---- edits ----
#define ES_MULTILINE 0x0004L
#define ES_AUTOHSCROLL 0x0080L
#define ES_PASSWORD 0x0020L
#define ES_READONLY 0x0800L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end of the selection; 0 and -1 select the whole text, a start
// of -1 removes the selection.
#define EM_SETSEL 0x00B1
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LIMITTEXT 0x00C5
// The same number as EM_LIMITTEXT, so a switch can have a case for just one of the two.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_MAXTEXT 0x0501

// ---- list boxes ----
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_OWNERDRAWFIXED 0x0010L
// An owner-drawn list without this style stores the lParam of LB_ADDSTRING as the item's data
// instead of copying a string from it.
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_DISABLENOSCROLL 0x1000L
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
// Later items move down by one index, so a loop that deletes several should run from the end.
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
// An index of -1 clears the selection and answers LB_ERR although nothing failed.
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
// The message carries no buffer size: ask LB_GETTEXTLEN first and provide room for one character
// more, for the NUL.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_SETTABSTOPS 0x0192
#define LB_SETTOPINDEX 0x0197
// Item data of -1 cannot be told from LB_ERR by the answer alone.
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- combo boxes ----
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Equals CBS_SIMPLE | CBS_DROPDOWN, so the combo box kind has to be compared as a two-bit value.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
// Not interchangeable with the list box codes: 4 means losing the focus here, but gaining it as
// LBN_SETFOCUS.
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- owner draw ----
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_DISABLED 0x0004
#define ODS_FOCUS 0x0010
#define ODS_COMBOBOXEDIT 0x1000

// ---- scroll bars, track bars, up-down controls ----
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
// Shares its value with SB_LINEUP; whether the message is WM_HSCROLL or WM_VSCROLL tells the
// direction.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
// The position comes in the high word of wParam, hence 16 bits; for larger ranges read it with
// GetScrollInfo.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8
#define SBS_VERT 0x0001L
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
// Range, page and position make 0x07; the remaining 0x10 asks for nTrackPos.
#define SIF_ALL 0x0017
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define TBS_VERT 0x0002L
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETPOS (WM_USER + 5)
// lParam packs the minimum in the low word and the maximum in the high word, 16 bits each;
// TBM_SETRANGEMIN and TBM_SETRANGEMAX take wider values.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
// The order is the reverse of TBM_SETRANGE: the upper limit is in the low word, so 0 to 100 is
// MAKELPARAM(100, 0).
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

// ---- tab strips ----
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
// Differs from the tree view's TVIF_PARAM (0x0004); the two sets of mask bits must not be mixed.
#define TCIF_PARAM 0x0008
#define TCM_GETITEMCOUNT 0x1304
#define TCM_DELETEITEM 0x1308
#define TCM_DELETEALLITEMS 0x1309
#define TCM_GETCURSEL 0x130B
// Selecting a tab this way sends neither TCN_SELCHANGING nor TCN_SELCHANGE, so the caller switches
// the page itself.
#define TCM_SETCURSEL 0x130C
#define TCM_GETITEMW 0x133C
#define TCM_SETITEMW 0x133D
#define TCM_INSERTITEMW 0x133E
// Tab notifications count down from zero in unsigned arithmetic: 0U - 551U is 0xFFFFFDD9, which
// compares equal to the UINT in NMHDR.code.
#define TCN_SELCHANGE (0U - 551U)
#define TCN_SELCHANGING (0U - 552U)

// ---- tool tips ----
#define TTF_IDISHWND 0x0001
#define TTF_SUBCLASS 0x0010
#define TTS_ALWAYSTIP 0x01
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_ADDTOOLW (WM_USER + 50)
// A tool is found by hwnd and uId together, so both must match the values given to TTM_ADDTOOLW.
#define TTM_DELTOOLW (WM_USER + 51)
#define TTM_NEWTOOLRECTW (WM_USER + 52)
#define TTM_GETTOOLINFOW (WM_USER + 53)
#define TTM_GETTEXTW (WM_USER + 56)
#define TTM_UPDATETIPTEXTW (WM_USER + 57)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_ENUMTOOLSW (WM_USER + 58)

// ---- system colours and metrics ----
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60

// ---- windows ----
KAVPLAT_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
KAVPLAT_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// A window of a registered or built-in class; x, y are in the parent's client area
// (the screen for a window without parent). WM_CREATE gets a NULL lParam here; a -1
// answer destroys the window again and the call gives NULL.
KAVPLAT_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                        DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                                        HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
KAVPLAT_API BOOL WINAPI DestroyWindow(HWND hWnd);
KAVPLAT_API BOOL WINAPI IsWindow(HWND hWnd);
KAVPLAT_API HWND WINAPI GetParent(HWND hWnd);
KAVPLAT_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
KAVPLAT_API int WINAPI GetDlgCtrlID(HWND hWnd);
KAVPLAT_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
KAVPLAT_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// Returns the slot's previous value. When replacing GWLP_WNDPROC, keep it: the new procedure hands
// unhandled messages to it through CallWindowProcW.
KAVPLAT_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
KAVPLAT_API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
// Carries 32 bits, enough for the styles; a pointer stored this way would lose its upper half.
KAVPLAT_API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
KAVPLAT_API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                           LPARAM lParam);
KAVPLAT_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
KAVPLAT_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
KAVPLAT_API LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                               LPARAM lParam);
// Queued until a pump delivers it (KavUi_PumpPosted, and every modal loop), first in first out.
KAVPLAT_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
KAVPLAT_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
KAVPLAT_API BOOL WINAPI IsWindowEnabled(HWND hWnd);
// Returns whether the window was visible before, not whether the call succeeded.
KAVPLAT_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
KAVPLAT_API BOOL WINAPI IsWindowVisible(HWND hWnd);
KAVPLAT_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
KAVPLAT_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
// Does not count the NUL, while nMaxCount of GetWindowTextW does: a text of length 5 needs a
// buffer of 6.
KAVPLAT_API int WINAPI GetWindowTextLengthW(HWND hWnd);
KAVPLAT_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
KAVPLAT_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
KAVPLAT_API HWND WINAPI SetFocus(HWND hWnd);
KAVPLAT_API HWND WINAPI GetFocus(void);
KAVPLAT_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
KAVPLAT_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
// A NULL window stands for the screen. A RECT can be converted as two points by casting its
// address and passing 2.
KAVPLAT_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
KAVPLAT_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
KAVPLAT_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
KAVPLAT_API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);
KAVPLAT_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                     UINT uFlags);
KAVPLAT_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);

// ---- painting: each window keeps a backing bitmap of its client size ----
KAVPLAT_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
// Ask before BeginPaint, which validates the window and so leaves no update area to report.
KAVPLAT_API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
KAVPLAT_API BOOL WINAPI UpdateWindow(HWND hWnd);
KAVPLAT_API HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
KAVPLAT_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
KAVPLAT_API DWORD WINAPI GetSysColor(int nIndex);
// One brush per colour, owned by the window system (DeleteObject is not needed).
KAVPLAT_API HBRUSH WINAPI GetSysColorBrush(int nIndex);
KAVPLAT_API int WINAPI GetSystemMetrics(int nIndex);

// ---- dialogs ----
KAVPLAT_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                           DLGPROC lpDialogFunc, LPARAM dwInitParam);
KAVPLAT_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATE* lpTemplate,
                                                   HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Returns the nResult that the dialog's procedure passes to EndDialog.
KAVPLAT_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATE* hDialogTemplate,
                                                   HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
KAVPLAT_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
// Converts dialog units to pixels in place: horizontal values are a quarter of the font's base
// width, vertical ones an eighth of its base height. With base units of 6 by 13, x 40 becomes 60
// and y 16 becomes 26.
KAVPLAT_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
KAVPLAT_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
KAVPLAT_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
// Unchecks the buttons with ids from first to last except the chosen one, so the group's ids
// should be consecutive and no unrelated button should fall between them.
KAVPLAT_API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                         int nIDCheckButton);

// ---- scroll bars (SB_CTL only) ----
KAVPLAT_API int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
KAVPLAT_API int WINAPI GetScrollPos(HWND hWnd, int nBar);
KAVPLAT_API BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
KAVPLAT_API int WINAPI SetScrollInfo(HWND hWnd, int nBar, const SCROLLINFO* lpsi, BOOL redraw);
KAVPLAT_API BOOL WINAPI GetScrollInfo(HWND hWnd, int nBar, SCROLLINFO* lpsi);

// Property sheets and their frame.
#include "winapi/property_sheets.h"
// The tree view, the file and colour choosers, the shell, help and cursors.
#include "winapi/tree_view.h"
#include "winapi/common_dialogs.h"
#include "winapi/shell.h"

// ---- static images and help requests ----
#define SS_BITMAP 0xEL
// wParam IMAGE_BITMAP or IMAGE_ICON, lParam the handle (the window does not own it):
// the previous handle of that type; the static is invalidated. Other types answer 0.
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173

#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002
// WM_HELP's lParam. A child's default window procedure passes WM_HELP and
// WM_CONTEXTMENU on to its parent.
struct HELPINFO {
    UINT cbSize;
    int iContextType; // HELPINFO_WINDOW
    int iCtrlId;
    HANDLE hItemHandle; // the control
    DWORD_PTR dwContextId;
    POINT MousePos; // screen coordinates
};
typedef HELPINFO* LPHELPINFO;
