// Helpers of the property-sheet user interface that the document events use too: the
// module of the dialog resources, whether the outside accounting component can be
// created, and the accounting popup's dialog procedure.
#pragma once

#include "winapi/windows.h"

struct Finfo;

// The resource file's module (the same for every window).
HINSTANCE uiGetDlgHInst(HWND window);
// *available 1 when the description offers the accounting component (capability bit 43)
// and it can be created; 1, or 0 for a missing argument.
int uiCom_IsEnableAltRWC(Finfo* handle, BOOL* available);

// The accounting popup's dialog procedure (dialog 3550), which the document event that shows
// it gets from here: the dialog stands with the sheets, above the document events, and
// registers itself when the library is loaded. NULL until then.
void uiCom_SetRWCPopupProc(DLGPROC procedure);
DLGPROC uiCom_GetRWCPopupProc();
