// Job-monitor registrations as far as this library carries them yet: no monitor is
// available, none is ever made, so there is nothing to complete or drop.
#include "monitor/job_monitor.h"

int hbdm_Go(HANDLE handle) {
    return handle != nullptr ? 1 : 6;
}

int hbdm_Reset(HANDLE handle) {
    return handle != nullptr ? 1 : 6;
}

BOOL hbdm_IsValid() {
    return FALSE;
}

HANDLE Harbend_Ready(LPVOID, LPSTR jobId) {
    if (jobId != nullptr)
        jobId[0] = 0;
    return nullptr;
}
