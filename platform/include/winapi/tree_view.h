// The tree view control (class "SysTreeView32"): items {text, lParam, images, children,
// expanded state} addressed by handles that stay valid until the item is deleted
// (docs/window-system.md, "Tree view").
#pragma once

#include "winapi/windows_ui.h" // NMHDR, POINT

struct HTREEITEM__;
typedef HTREEITEM__* HTREEITEM;

// Special handles of TVM_INSERTITEMW (hParent, hInsertAfter) and TVM_DELETEITEM.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

// Styles.
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_SHOWSELALWAYS 0x0020

// An item's fields; mask says which are given or wanted.
struct TVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren; // 1: the item shows a button even before it has children
    LPARAM lParam;
};
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIS_SELECTED 0x0002
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040

struct TVINSERTSTRUCTW {
    HTREEITEM hParent;      // TVI_ROOT (or NULL) or an item
    HTREEITEM hInsertAfter; // TVI_FIRST, TVI_LAST, TVI_SORT or a child of hParent
    TVITEMW item;
};

// Messages.
#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)

// TVM_EXPAND codes (wParam), also the action of the expand notifications.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003

// TVM_GETNEXTITEM and TVM_SELECTITEM codes (wParam).
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_CARET 0x0009

// Notifications (WM_NOTIFY to the parent, lParam an NMTREEVIEWW).
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action; // TVC_* for the selection, TVE_* for the expand notifications
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGINGW (TVN_FIRST - 50) // a non-zero answer keeps the old selection
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54) // a non-zero answer keeps the item as it is
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_DELETEITEMW (TVN_FIRST - 58) // itemOld: hItem and lParam of the item going
#ifndef NM_DBLCLK
#define NM_DBLCLK (0U - 3U) // a non-zero answer keeps the tree from toggling the item
#endif
