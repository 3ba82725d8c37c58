// The tool-tip blocks of the Paper tab's pictures, kept in the sheet's data: the tips of
// the printer picture's trays and those of the layout preview's icons.
#pragma once

#include "winapi/windows.h"

struct uiData;

#define UI_TRAY_TIPS 13      // tip texts of the tray block, one per row of the tray table
#define UI_TRAY_TIP_TEXT 128 // characters of a tray tip with its terminator
struct uiTrayToolTip {
    HWND toolTip;   // the root tabs' tool-tip window (not owned)
    DWORD trayMask; // one bit per tray the description lists
    WCHAR texts[UI_TRAY_TIPS][UI_TRAY_TIP_TEXT];
};

#define UI_LAYOUT_ICONS 6 // tools 7000..7005
#define UI_LAYOUT_TIP_TEXT 256
struct uiLayoutToolTipEntry {
    DWORD shown;
    WCHAR text[UI_LAYOUT_TIP_TEXT];
};
struct uiLayoutToolTip {
    uiLayoutToolTipEntry entries[UI_LAYOUT_ICONS];
};

// Frees the tray block; the data's field becomes NULL (the window is the dialog's).
void uiFreeToolTip(uiData* data);
// Frees the layout block and clears the data's field: 1.
int uiBitmapLayoutTTDelete(uiData* data);
