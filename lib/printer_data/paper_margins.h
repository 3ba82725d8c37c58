// Per-paper margins of the current user: four u32 values in 0.1 mm, kept in the user's
// key of the printer ("Paper Margin"), seeded once from a per-model template in
// HKEY_LOCAL_MACHINE (the description's item 30 followed by "Paper Margin").
//
// Two orders: stored S0-S3 and what the user interface shows U0-U3, which depends on
// the page orientation (1 portrait, 2 landscape).
#pragma once

#include "ddd/printer_description.h"
#include "winapi/windows.h"

#define PPMGN_DEFAULT 46u // 4.6 mm on every edge

// Directions of PpMgn_TranslateMargin.
#define PPMGN_TO_STORED 1 // stored from UI
#define PPMGN_TO_UI 2     // UI from stored

// Results (16-bit).
#define PPMGN_OK 1
#define PPMGN_NO_VALUE (-2)
#define PPMGN_WRITE_FAILED (-3)
#define PPMGN_NO_MEMORY (-4)
#define PPMGN_BAD_ARGUMENT (-5)
#define PPMGN_NO_PATH (-100)
#define PPMGN_NO_KEY (-1)

// Fills one array from the other; 1, or -5 (output unchanged) for a bad direction or
// orientation.
SHORT PpMgn_TranslateMargin(WORD direction, WORD orientation, DWORD* stored, DWORD* ui);
// The defaults in stored order; 1.
SHORT PpMgn_GetDefaultMargin(DWORD* margins);
// The defaults in UI order for the orientation.
SHORT PpMgn_GetDefaultUiMargin(DWORD* ui, WORD orientation);
// The user's margins of the paper in stored order: 1, -2 when none is stored, or a key
// error.
SHORT PpMgn_GetMargin(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot, DWORD paperId, DWORD* margins);
// Writes the paper's margins: 1, -3, or a key error.
SHORT PpMgn_SetMargin(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot, DWORD paperId,
                      const DWORD* margins);
SHORT PpMgn_GetUiMargin(HANDLE hPrinter, Finfo* handle, DWORD paperId, DWORD* ui, LPCWSTR templateRoot,
                        WORD orientation);
SHORT PpMgn_SetUiMargin(HANDLE hPrinter, Finfo* handle, DWORD paperId, DWORD* ui, LPCWSTR templateRoot,
                        WORD orientation);
// The user's margins when stored, else the defaults, in UI order.
SHORT PpMgn_GetUiMargin_Priority(HANDLE hPrinter, Finfo* handle, DWORD paperId, DWORD* ui,
                                 LPCWSTR templateRoot, WORD orientation);
// Forgets all of the user's margins (the emptied key is not seeded again).
SHORT PpMgn_DeleteRegData(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot);
