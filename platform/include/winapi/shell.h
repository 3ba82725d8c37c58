// The shell, help and cursor calls of the user interface. Nothing is run or shown: each
// call is recorded for tests (kavplat_ui_driver.h), and its answer is the one a test set
// (docs/window-system.md, "Choosers, shell and help").
#pragma once

#include "winapi/modules.h"
#include "winapi/windows_ui.h"

// Answers the value KavUi_SetShellExecuteResult set (42 at the start; more than 32 is a
// success).
KAVPLAT_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile,
                                           LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd);

// WinHelpW commands. HELP_CONTEXTMENU and HELP_WM_HELP take a list of {control id, help
// context} pairs ended by {0, 0}.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_CONTENTS 0x0003
#define HELP_CONTEXTMENU 0x000A
#define HELP_FINDER 0x000B
#define HELP_WM_HELP 0x000C
// Answers the value KavUi_SetWinHelpResult set (TRUE at the start).
KAVPLAT_API BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

// The system's cursors, by LoadCursorW(NULL, id).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
// A fixed handle per system cursor; any other name, or a module's cursor, is NULL with
// ERROR_RESOURCE_NAME_NOT_FOUND.
KAVPLAT_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// Makes hCursor the cursor (NULL: none) and answers the one before (the arrow at the start).
KAVPLAT_API HCURSOR WINAPI SetCursor(HCURSOR hCursor);
