// The spooler's hooks of the spooler-side library: the exports, each a traced call of
// its DDI_ worker.
#pragma once

#include "winapi/windows.h"

extern "C" {
HANDLE DrvSplStartDoc(HANDLE hPrinter, DWORD jobId);
BOOL DrvSplWritePrinter(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD written);
BOOL DrvSplStartPage(HANDLE handle);
BOOL DrvSplEndPage(HANDLE handle);
BOOL DrvSplEndDoc(HANDLE handle);
void DrvSplClose(HANDLE handle);
void DrvSplAbort(HANDLE handle);
BOOL DllEntryPoint(HINSTANCE hModule, DWORD reason, LPVOID reserved);
}

HANDLE DDI_DrvSplStartDoc(HANDLE hPrinter, DWORD jobId);
BOOL DDI_DrvSplWritePrinter(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD written);
BOOL DDI_DrvSplStartPage(HANDLE handle);
BOOL DDI_DrvSplEndPage(HANDLE handle);
BOOL DDI_DrvSplEndDoc(HANDLE handle);
void DDI_DrvSplClose(HANDLE handle);
void DDI_DrvSplAbort(HANDLE handle);
