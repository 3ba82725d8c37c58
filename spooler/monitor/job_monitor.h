// Job-monitor registrations: completed when the job's data ends, dropped on failure.
#pragma once

#include "winapi/windows.h"

// 1 done, 3 on failure, 6 for no handle.
int hbdm_Go(HANDLE handle);
int hbdm_Reset(HANDLE handle);

// Whether a job monitor can be used now.
BOOL hbdm_IsValid();
// Registers a job with the monitor; jobId (at least 48 bytes) gets the job's id text.
// The monitor handle, NULL on failure.
HANDLE Harbend_Ready(LPVOID readiness, LPSTR jobId);
