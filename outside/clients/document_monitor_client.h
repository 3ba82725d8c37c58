// The document-monitor client: finds the monitor's API library through the registry,
// binds its exports into one process-wide table and forwards the job-monitor calls to it.
// Every call answers 0 when the library is not loaded.
#pragma once

#include "document_monitor_library.h"
#include "winapi/windows.h"

// A monitor handle for the argument, or 0 when the monitor cannot be used. Each success
// loads the library once more and counts one more user.
WVNHANDLE InitializePandor(int argument);
// The API's answer; frees the library once and counts one user less (at zero the table
// is cleared). 0 when not loaded or for handle 0.
int UnInitializePandor(WVNHANDLE monitor);
int ExecPandor(WVNHANDLE monitor);
// The id texts go into a caller's buffer of WVN_ID_BYTES bytes.
int CreateClientId(WVNHANDLE monitor, LPSTR clientId);
int CreateJobId(WVNHANDLE monitor, LPSTR jobId);
// The job record and its destination records in the current layout; converted to the
// older layout when the library lacks "WvnSetWvnDataEx".
int SetWvnDataEx(WVNHANDLE monitor, LPCVOID data);

// Loader steps.
HMODULE LoadWvnApi(int argument, WVN_ERROR_CODE* error);
void UnloadWvnApi(HMODULE library);
// 3 NT family, 2 9x family, 0 anything else.
int GetOsVersion();
BOOL PandorInstalled(int osFamily);
BOOL VerifyPandorRegistry();
BOOL VerifyPandorIni();
// Fills the older layout (WVNOLD_HEADER_SIZE + WVNOLD_DEST_SIZE x count bytes, zeroed by
// the caller) from the current one.
void ConvertWvn4To3(LPCBYTE current, LPBYTE older, DWORD count);

// Test only: the process-wide state, as a fresh process has it.
DWORD Pandor_UserCountForTest();
BOOL Pandor_TableFilledForTest();
