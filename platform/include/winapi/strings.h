// Code pages and wide-string helpers. Conversions go through iconv; the ANSI code
// page is a machine setting (1252 unless the machine says otherwise).
#pragma once

#include <cstdarg>

#include "winapi/base.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12

struct CPINFO {
    UINT MaxCharSize;
    BYTE DefaultChar[MAX_DEFAULTCHAR];
    BYTE LeadByte[MAX_LEADBYTES];
};
typedef CPINFO* LPCPINFO;
static_assert(sizeof(CPINFO) == 20);

KAVPLAT_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                           int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
KAVPLAT_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                           int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                           LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
KAVPLAT_API UINT WINAPI GetACP(void);
KAVPLAT_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
KAVPLAT_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
KAVPLAT_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);

KAVPLAT_API int WINAPI lstrlenW(LPCWSTR lpString);
KAVPLAT_API LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
KAVPLAT_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
KAVPLAT_API LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
KAVPLAT_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
KAVPLAT_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

// wsprintfW rules: %s (wide string), %c, %d %i %u %x %X %ld %lu %lx %lX, flags '-' '0' '#',
// width and precision; output capped at 1024 characters including the NUL.
KAVPLAT_API int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
KAVPLAT_API int WINAPI wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
