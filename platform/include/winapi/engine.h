// The graphics engine as a kernel-mode driver sees it: memory, modules and their
// resources, mapped files, code pages and debugger output.
#pragma once

#include <cstdarg>

#include "winapi/base.h"

typedef WCHAR* PWSTR;
typedef CHAR* PCHAR;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;

#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002

KAVPLAT_API PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
KAVPLAT_API void APIENTRY EngFreeMem(PVOID Mem);

// A module loaded as data: its resources can be found, nothing of it is run.
KAVPLAT_API HANDLE APIENTRY EngLoadModule(LPWSTR pwsz);
KAVPLAT_API void APIENTRY EngFreeModule(HANDLE h);
// Resource iName of type iType; the size goes to *pulSize. NULL when missing.
KAVPLAT_API PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);

// Maps a whole file for reading; cjSize 0 maps the file as it is. *piFile identifies
// the mapping for EngUnmapFile.
KAVPLAT_API PVOID APIENTRY EngMapFile(LPWSTR pwsz, ULONG cjSize, ULONG_PTR* piFile);
KAVPLAT_API BOOL APIENTRY EngUnmapFile(ULONG_PTR iFile);

KAVPLAT_API void APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);
// Byte counts on both sides; the result is the number of bytes written, -1 on failure.
KAVPLAT_API INT APIENTRY EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString,
                                                INT BytesInWideCharString, LPSTR MultiByteString,
                                                INT BytesInMultiByteString);
KAVPLAT_API INT APIENTRY EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString,
                                                INT BytesInWideCharString, LPSTR MultiByteString,
                                                INT BytesInMultiByteString);

// printf-style; the prefix and the formatted text go to the machine's debugger log.
KAVPLAT_API void APIENTRY EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap);
