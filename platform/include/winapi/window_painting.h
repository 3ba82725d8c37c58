// Painting the standard controls, the window pictures and the message boxes as windows:
// the names they use beyond windows_ui.h (docs/window-system.md, "Painting" and
// "Message boxes").
#pragma once

#include "winapi/base.h"

#define WM_GETFONT 0x0031

// System colours of the classic look (GetSysColor).
#define COLOR_ACTIVECAPTION 2
#define COLOR_WINDOWFRAME 6
#define COLOR_CAPTIONTEXT 9
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22

// Static styles.
#define SS_CENTER 0x1L
#define SS_RIGHT 0x2L
#define SS_BLACKRECT 0x4L
#define SS_GRAYRECT 0x5L
#define SS_WHITERECT 0x6L
#define SS_BLACKFRAME 0x7L
#define SS_GRAYFRAME 0x8L
#define SS_WHITEFRAME 0x9L
#define SS_SIMPLE 0xBL
#define SS_LEFTNOWORDWRAP 0xCL
#define SS_ETCHEDHORZ 0x10L
#define SS_ETCHEDVERT 0x11L
#define SS_ETCHEDFRAME 0x12L
#define SS_NOPREFIX 0x80L
#define SS_CENTERIMAGE 0x200L

// Button and edit styles.
#define BS_LEFTTEXT 0x20L
#define ES_CENTER 0x1L
#define ES_RIGHT 0x2L

// Up-down controls lying across.
#define UDS_HORZ 0x40L

// Message boxes: buttons, the default button, answers.
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONASTERISK MB_ICONINFORMATION
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5

// Writes the window as shown, with its visible children at their places (creation
// order: later children over earlier ones) and its frame, as a 24-bit PNG picture at
// the host path. Invalid windows are painted first. Of a window or client area larger
// than SM_CXMAXTRACK by SM_CYMAXTRACK, that much is kept and drawn. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that does not exist, ERROR_INVALID_PARAMETER
// for a NULL path, ERROR_PATH_NOT_FOUND when the file cannot be written.
KAVPLAT_API BOOL WINAPI KavPlat_SaveWindowPng(HWND hWnd, const char* hostPath);
