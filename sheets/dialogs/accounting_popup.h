// The accounting popup (dialog 3550) that the start of a print job shows.
#pragma once

#include "winapi/windows.h"

INT_PTR CALLBACK uiDlgRWCPopup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
