// Helpers of the property-sheet user interface that the document events use too: the
// module of the dialog resources, and whether the outside accounting component can be
// created.
#pragma once

#include "winapi/windows.h"

struct Finfo;

// The resource file's module (the same for every window).
HINSTANCE uiGetDlgHInst(HWND window);
// *available 1 when the description offers the accounting component (capability bit 43)
// and it can be created; 1, or 0 for a missing argument.
int uiCom_IsEnableAltRWC(Finfo* handle, BOOL* available);

// The accounting popup's dialog procedure (dialog 3550).
INT_PTR CALLBACK uiDlgRWCPopup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
