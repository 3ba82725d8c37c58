// Registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of the machine, kept in the
// machine root's SQLite database; every write is one transaction.
#pragma once

#include "winapi/base.h"
#include "winapi/files.h"

// Declares the calls that open, read, change and list registry keys, with their constants. Work
// starts from a predefined root below; opening or creating a subkey yields an HKEY through
// phkResult, which the value and enumeration calls then take, and RegCloseKey ends its use.
// Results come back as the LONG return value, ERROR_SUCCESS being zero, so a caller tests that and
// not the last error.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// The LONG cast makes the number negative, so widening to a 64-bit ULONG_PTR sign-extends it:
// 0x80000001 becomes 0xFFFFFFFF80000001. Without it the handle value would differ.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define READ_CONTROL 0x00020000L
// READ_CONTROL with query (0x1), enumerate (0x8) and notify (0x10): 0x20000 + 0x19.
#define KEY_READ 0x00020019L
#define KEY_WRITE 0x00020006L
#define KEY_EXECUTE KEY_READ
// The low 0x3F covers the six key rights from 0x0001 to 0x0020; the WOW64 view flags lie outside
// it and must be added separately.
#define KEY_ALL_ACCESS 0x000F003FL

typedef ACCESS_MASK REGSAM;

KAVPLAT_API LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                      PHKEY phkResult);
KAVPLAT_API LONG WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
KAVPLAT_API LONG WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                        DWORD dwOptions, REGSAM samDesired,
                                        const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                        LPDWORD lpdwDisposition);
KAVPLAT_API LONG WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
KAVPLAT_API LONG WINAPI RegCloseKey(HKEY hKey);
// lpcbData counts bytes, not characters, and is both input and output, so set it again before
// reusing a buffer.
KAVPLAT_API LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                         LPBYTE lpData, LPDWORD lpcbData);
// For string types cbData is in bytes and includes the terminating NUL.
KAVPLAT_API LONG WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                       const BYTE* lpData, DWORD cbData);
KAVPLAT_API LONG WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Fails with ERROR_ACCESS_DENIED when the key has subkeys, as on NT.
KAVPLAT_API LONG WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
KAVPLAT_API LONG WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
// lpcchName goes in as the buffer's characters with the NUL and comes out without it, so reset it
// before each index.
KAVPLAT_API LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                      LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                      LPFILETIME lpftLastWriteTime);
KAVPLAT_API LONG WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// The longest name lengths exclude the NUL; add one character when sizing enumeration buffers.
KAVPLAT_API LONG WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                         LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                         LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);
