// The resource service: finds the resource file kavrodhr.vrz in the driver directory,
// loads it on first use and hands out its module handle; keeps the library's own
// module handle and the driver directory.
#pragma once

#include "winapi/windows.h"

// Counts one user; the first call keeps the own module handle and works out the
// driver directory and the resource path (from the module's file name, else from path).
void resource_startToUse(HINSTANCE hOwnModule, LPCWSTR path);
// Module handle of the resource file, loading it when needed; NULL when it cannot be loaded.
HINSTANCE resource_get_hInstance();
HINSTANCE resource_get_hInstance_forBitmap();
// The same handle, for the icons of the resource file.
HINSTANCE resource_get_hInstance_forIcon();
// The library's own module handle.
HINSTANCE driver_get_hInstance();
// Drops one use; the last one frees the resource file.
void resource_unload();
// Ends all use at once (process detach).
void resource_finishToUse();
// Copies the driver directory with its trailing backslash; 0 when sizeInBytes < 520.
BOOL qdlib_GetDriverDirectory(LPWSTR buffer, DWORD sizeInBytes);
// out (MAX_PATH characters) = the driver directory + name, the path of a file beside the
// library. FALSE, with out empty, when the driver directory is not known, name is NULL or
// empty, or the path would not fit MAX_PATH characters with its NUL: a path is refused,
// never cut.
BOOL qdlib_MakeDriverFilePath(LPCWSTR name, LPWSTR out);
// String id of a module's string table, read from its RT_STRING blocks (kernel variant
// of LoadString); the number of characters copied.
int km_LoadString(HINSTANCE hModule, UINT id, LPWSTR buffer, int capacity);
// LoadStringW in the user-mode variant, km_LoadString in the kernel variant.
int qdlib_LoadString(HINSTANCE hModule, UINT id, LPWSTR buffer, int capacity);

// ---- for tests only ---------------------------------------------------------------
// Ends all use and forgets the kept paths, so that each test starts as a fresh process.
void resource_ResetStateForTest();
