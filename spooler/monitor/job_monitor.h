// Job-monitor registrations: completed when the job's data ends, dropped on failure.
#pragma once

#include "winapi/windows.h"

// 1 done, 3 on failure, 6 for no handle.
int hbdm_Go(HANDLE handle);
int hbdm_Reset(HANDLE handle);
