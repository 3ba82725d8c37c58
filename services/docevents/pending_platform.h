// Platform calls of the document events that the platform layer's headers do not declare
// yet. Weak, so that the library loads on a platform without them; each caller tests the
// address and takes the platform's failure answer when it is missing.
#pragma once

#include "winapi/windows.h"

using DocEventDialogProc = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// A class or interface identifier in its Windows layout.
struct DocEventGuid {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

extern "C" {
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) __attribute__((weak));
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                        DocEventDialogProc lpDialogFunc, LPARAM dwInitParam) __attribute__((weak));
HRESULT CoInitialize(LPVOID pvReserved) __attribute__((weak));
void CoUninitialize() __attribute__((weak));
HRESULT CoCreateInstance(const DocEventGuid* rclsid, LPVOID pUnkOuter, DWORD dwClsContext,
                         const DocEventGuid* riid, LPVOID* ppv) __attribute__((weak));
}
