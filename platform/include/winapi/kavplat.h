// Controls of the emulated machine that are ours, not the platform's: which machine
// root the process works on, its settings, and test hooks.
#pragma once

#include "winapi/base.h"

// The driver directory of an installed machine, with its trailing backslash.
#define KAVPLAT_DRIVER_DIRECTORY u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"

// Makes the directory layout and registry of a new machine below hostDir (existing
// parts are kept). 1 on success, 0 on failure.
KAVPLAT_API BOOL KavPlat_CreateMachineRoot(const char* hostDir);
// Switches the process to the machine below hostDir; every later call works on it.
// Without a call, the root is $KAVROD_ROOT, else ./kavrod-root.
KAVPLAT_API BOOL KavPlat_SetMachineRoot(const char* hostDir);
// The current machine root as a host path (no trailing slash).
KAVPLAT_API const char* KavPlat_GetMachineRoot(void);

// Host path of a Windows path below the machine root (existing components matched
// without case). Returns the length written, 0 when the path cannot be mapped or
// does not fit.
KAVPLAT_API DWORD KavPlat_HostPathOf(LPCWSTR windowsPath, char* hostPath, DWORD capacity);
// Windows path of a host path below the machine root; 0 when it lies outside.
KAVPLAT_API DWORD KavPlat_WindowsPathOf(const char* hostPath, LPWSTR windowsPath, DWORD capacity);

// Machine settings, kept in the machine's registry under HKEY_LOCAL_MACHINE
// "SOFTWARE\Kavplat\Machine" (docs/machine.md). Names and defaults:
//   "AnsiCodePage"    REG_DWORD  1252
//   "Country"         REG_SZ     "1"     (LOCALE_ICOUNTRY; "" makes the locale unreadable)
//   "UserName"        REG_SZ     "kavuser" ("" makes GetUserNameW fail)
//   "IsAdministrator" REG_DWORD  1
//   "OsMajor" 5, "OsMinor" 1, "OsBuild" 2600, "OsPlatform" 2  (REG_DWORD)
//   "FixedTime"       REG_QWORD  absent: the host clock; else FILETIME ticks of a fixed clock
//   "PasswordScrambleKey" REG_BINARY (4 bytes) absent: the built-in key; read by the library
KAVPLAT_API BOOL KavPlat_SetSettingDword(LPCWSTR name, DWORD value);
KAVPLAT_API BOOL KavPlat_SetSettingQword(LPCWSTR name, ULONGLONG value);
KAVPLAT_API BOOL KavPlat_SetSettingString(LPCWSTR name, LPCWSTR value);
KAVPLAT_API BOOL KavPlat_DeleteSetting(LPCWSTR name);

// Test hook: after `successes` further allocations succeed, the next `failures`
// allocations (global memory, heaps, engine memory) fail. (0, 0) turns it off.
KAVPLAT_API void KavPlat_FailAllocations(DWORD successes, DWORD failures);

// Host path of the machine's debugger log: OutputDebugStringW and EngDebugPrint
// append their text to it as UTF-8.
KAVPLAT_API const char* KavPlat_DebuggerLogPath(void);
