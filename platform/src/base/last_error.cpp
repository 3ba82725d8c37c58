// The last-error value, one per thread as on Windows.
#include "winapi/base.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

KAVPLAT_API DWORD WINAPI GetLastError(void) {
    return t_lastError;
}

KAVPLAT_API void WINAPI SetLastError(DWORD dwErrCode) {
    t_lastError = dwErrCode;
}
