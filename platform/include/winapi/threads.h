// Threads, events, waits and the memory figures of the machine.
#pragma once

#include "winapi/base.h"
#include "winapi/files.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
#define STILL_ACTIVE 259L
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

// A thread starts at once (CREATE_SUSPENDED is refused with ERROR_INVALID_PARAMETER);
// its handle is signalled when the start routine has returned. The stack size is a
// hint the host may round.
KAVPLAT_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                       LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                       DWORD dwCreationFlags, LPDWORD lpThreadId);
// STILL_ACTIVE while the thread runs, then the start routine's result.
KAVPLAT_API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// Unnamed events only (a name fails with ERROR_INVALID_PARAMETER). An auto-reset event
// stays signalled until one wait passes it, so a SetEvent with no waiter is kept for
// the next wait; a manual-reset event lets every wait pass until ResetEvent.
KAVPLAT_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                       BOOL bInitialState, LPCWSTR lpName);
KAVPLAT_API BOOL WINAPI SetEvent(HANDLE hEvent);
KAVPLAT_API BOOL WINAPI ResetEvent(HANDLE hEvent);

// Events and threads: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED (ERROR_INVALID_HANDLE)
// for any other handle.
KAVPLAT_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

KAVPLAT_API void WINAPI Sleep(DWORD dwMilliseconds);

// Thread notifications are never sent to our libraries; TRUE for any module handle.
KAVPLAT_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad; // percent of physical memory in use
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;
static_assert(sizeof(MEMORYSTATUS) == 56);
static_assert(offsetof(MEMORYSTATUS, dwAvailPageFile) == 32);
// The host's figures (page file = memory available plus free swap), or the figure a
// test set with KavPlat_SetAvailablePageFile.
KAVPLAT_API void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
