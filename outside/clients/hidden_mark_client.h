// The hidden-mark library client: stubs named like the library's exports. The library
// is found through the registry value "DRVIFInstallPath", loaded when a handle is created
// and freed when it is released; every other stub forwards to the loaded library.
#pragma once

#include "hidden_mark_library.h"
#include "winapi/windows.h"

// 1 when "DRVIFInstallPath" names a file that can be opened for reading.
int QDKWZ_IsInstalled();
// 1 when a value of "PRINTERS" named "...TYPE_<digit>..." holds the model name (ANSI).
int QDKWZ_IsAvailableModel(LPCSTR model);
// The library's handle, 0 when the key, the library or its export is missing or the
// library answers 0 (it is then unloaded).
KWZLIBHANDLE QDKWZ_CreateHandle(LPCSTR printer, LPCSTR model, LPCSTR language, WORD languageId);
// The library's answer (0 when it lacks the export); the library is freed once.
int QDKWZ_ReleaseHandle(KWZLIBHANDLE handle);
// -1 when the export is missing; with an owner window a missing export or an answer of
// -1 shows the fixed warning box first.
int QDKWZ_DisplayUI(KWZLIBHANDLE handle, HWND owner, LPVOID buffer, int size, int* use);
int QDKWZ_GetSizeOfSettings(KWZLIBHANDLE handle); // -1 when missing
int QDKWZ_SetKWZSettings(KWZLIBHANDLE handle, LPCVOID settings, int size, LPCVOID extended,
                         int extendedSize); // 0 when missing
int QDKWZ_CheckConflict(KWZLIBHANDLE handle, LPCVOID attributes, LPCVOID settings, int size,
                        HWND owner);                               // as QDKWZ_DisplayUI
int QDKWZ_GetNumOfIDs(KWZLIBHANDLE handle);                        // -1 when missing
int QDKWZ_GetIDList(KWZLIBHANDLE handle, LPVOID entries);          // 0 when missing
int QDKWZ_SetDriverSettings(KWZLIBHANDLE handle, LPCVOID entries); // 0 when missing
int QDKWZ_GetNumOfOutputs(KWZLIBHANDLE handle);                    // -1 when missing

// An export of the loaded library by name, NULL when none is loaded or it lacks it.
FARPROC kwzStub_FindExport(LPCSTR name);

// Test only: how many handles hold the library now.
DWORD kwzStub_LoadCountForTest();
