// The trace log: one line when an exported entry point is entered and one when it
// returns, switched by the mask "Log" in section "DEFAULT" of kavrod.cfg.
//
// Mask bits: 0 tracing on, 1 entry and exit lines, 31 lines to the debugger instead of
// the file (user-mode libraries only). User-mode libraries append ANSI text with LF
// line ends to "c:\DEBUG_LOG\WINNT\<trace file>"; the graphics library (kernel variant)
// reads "LOG=0x..." from its fixed configuration path and always prints to the kernel
// debugger.
#pragma once

#include "winapi/windows.h"

// Which library this copy of the trace log serves. One compiled user-mode library
// serves both; each library's attach sets its kind once, before any other call.
enum LogoutLibraryKind : int {
    // The user-interface library: "DDI_PRNUI_TRACE_LOG.txt", kept open from attach
    // (Logout_OpenFile) to detach (Logout_CloseFile). The default.
    LOGOUT_LIBRARY_USER_INTERFACE = 0,
    // The spooler-side library: "DDI_UM_TRACE_LOG.txt", opened and closed around
    // every line (it never calls Logout_OpenFile).
    LOGOUT_LIBRARY_SPOOLER = 1,
};
// Picks the trace file's name; takes effect at the next open when a file is open.
void Logout_SetLibraryKind(LogoutLibraryKind kind);

// Writes "IN <<" + name. 1 when written, or when tracing or entry/exit lines are off;
// 0 when the name is longer than 508 characters or the write fails.
BOOL Logout_InDDIFunctionTraceLog(LPCWSTR name);
// Formats the exit text with the wvsprintfW rules and writes "OUT>>" + text + LF (the
// line's own LF follows). 0 when the text is longer than 508 characters (whatever the
// mask); 1 when tracing or entry/exit lines are off; else the write result.
BOOL Logout_OutDDIFunctionTraceLog(LPCWSTR format, ...);
// Writes one finished line, taken as data. 0 when it has 514 characters or more; 1 when
// tracing is off; else the write result.
BOOL Logout_OutputString(LPCWSTR line);
// Opens the trace file for the life of the library; a nested open only counts. 1 also
// when tracing is off or lines go to the debugger (nothing is opened); 0 when the file
// cannot be opened.
BOOL Logout_OpenFile();
// Drops one counted open, else closes the file. 0 when closing the handle fails.
BOOL Logout_CloseFile();
// Reads the mask again from the configuration file (so a changed switch takes effect
// without reloading the library); returns 1.
BOOL Logout_SetLogoutStatus();

// ---- for tests only ---------------------------------------------------------------
// Closes the trace file and forgets the mask, the path and the library kind, so that
// each test starts as a freshly loaded library.
void Logout_ResetStateForTest();
