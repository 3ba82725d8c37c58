// Locale, user, system version, time and debugger output; each answers from the
// machine settings (see kavplat.h).
#pragma once

#include "winapi/base.h"

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_IDATE 0x00000021
#define LOCALE_IDEFAULTANSICODEPAGE 0x00001004

KAVPLAT_API int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
KAVPLAT_API LCID WINAPI GetUserDefaultLCID(void);
KAVPLAT_API LANGID WINAPI GetUserDefaultLangID(void);

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0 or the
// quotient does not fit in 32 bits.
KAVPLAT_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

#define UNLEN 256
KAVPLAT_API BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);

// The machine's computer name: the same name as KavPlat_GetHostName (machine setting
// "HostName", else the host's own). *nSize is the buffer's room in characters; on success
// it becomes the name's length. A name that does not fit fails with
// ERROR_BUFFER_OVERFLOW and *nSize the room it needs, its NUL included.
#define MAX_COMPUTERNAME_LENGTH 15
KAVPLAT_API BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
static_assert(sizeof(OSVERSIONINFOW) == 276);
// Fails with ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is set.
KAVPLAT_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

KAVPLAT_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
KAVPLAT_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
KAVPLAT_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
KAVPLAT_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
KAVPLAT_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
KAVPLAT_API LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
KAVPLAT_API DWORD WINAPI GetTickCount(void);

// Lines go to the machine's debugger log (kavplat.h).
KAVPLAT_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
KAVPLAT_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
