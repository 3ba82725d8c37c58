// Helpers of the property-sheet user interface that the document events use too: the
// module of the dialog resources, and whether the outside accounting component can be
// created.
#pragma once

#include "../../services/docevents/pending_platform.h"
#include "winapi/windows.h"

struct Finfo;

// The accounting component's class and interface.
inline constexpr DocEventGuid kAltRWCClass{
    0xF2A5AEC9, 0x686E, 0x4C95, {0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40, 0xE3, 0xA7}};
inline constexpr DocEventGuid kAltRWCInterface{
    0xF8CEAD2F, 0xBF3E, 0x4DA0, {0xA9, 0x61, 0x29, 0x74, 0x14, 0xCF, 0xCA, 0x4C}};

// The resource file's module (the same for every window).
HINSTANCE uiGetDlgHInst(HWND window);
// *available 1 when the description offers the accounting component (capability bit 43)
// and it can be created; 1, or 0 for a missing argument.
int uiCom_IsEnableAltRWC(Finfo* handle, BOOL* available);

// The accounting popup's dialog procedure (dialog 3550).
INT_PTR uiDlgRWCPopup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
