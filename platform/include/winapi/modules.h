// Modules: shared objects loaded by Windows path (dlopen of the host file), resource
// files loaded as data, and the string tables that both kinds carry.
//
// A shared object of ours carries its own resources as a resource container (the
// format of kavrodhr.vrz) exported under the symbol named by KAVPLAT_MODULE_RESOURCES,
// with its size under KAVPLAT_MODULE_RESOURCES_SIZE (a uint32_t).
#pragma once

#include "winapi/base.h"

#define KAVPLAT_MODULE_RESOURCES "KavModuleResources"
#define KAVPLAT_MODULE_RESOURCES_SIZE "KavModuleResourcesSize"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040

// Reasons of a library's entry point. A shared object's entry point is its exported
// "DllEntryPoint", else its exported "DllInitialize" (both BOOL (HINSTANCE, DWORD reason,
// LPVOID)); an export that only a dependency defines does not count. The entry is called
// with DLL_PROCESS_ATTACH when the library is first loaded (FALSE fails the load with
// ERROR_DLL_INIT_FAILED) and with DLL_PROCESS_DETACH when its last reference goes;
// DisableThreadLibraryCalls is implied, as no thread reasons are sent.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#define KAVPLAT_ENTRY_POINT "DllEntryPoint"
#define KAVPLAT_ENTRY_POINT_ALTERNATE "DllInitialize"
#ifndef ERROR_DLL_INIT_FAILED
#define ERROR_DLL_INIT_FAILED 1114L
#endif

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define RT_STRING_ID 6
#define RT_STRING MAKEINTRESOURCEW(6)

KAVPLAT_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
KAVPLAT_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
KAVPLAT_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
KAVPLAT_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The Windows path of a module; a module that lies outside the machine root has none
// (0 with ERROR_FILE_NOT_FOUND).
KAVPLAT_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// "KERNEL32" names this platform library itself: GetProcAddress on it finds the system
// calls it exports, such as "LoadLibraryExA", "FreeLibrary" and "GetProcAddress".
KAVPLAT_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
KAVPLAT_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The name in the machine's ANSI code page, then as LoadLibraryExW.
KAVPLAT_API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
KAVPLAT_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// Copies at most cchBufferMax-1 characters and a NUL; 0 when the id is missing.
KAVPLAT_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Raw resource access over the same container (type and name as integer ids).
struct HRSRC__;
typedef HRSRC__* HRSRC;
KAVPLAT_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
KAVPLAT_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
KAVPLAT_API LPVOID WINAPI LockResource(HGLOBAL hResData);
KAVPLAT_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
